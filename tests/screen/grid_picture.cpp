#include "grid_picture.hpp"

#include <string_view>

namespace wrenix::screen {
namespace {

char colour_letter(term::Color colour) {
  constexpr std::string_view letters = "krgybmcwKRGYBMCW.";
  return letters[static_cast<std::size_t>(colour)];
}

}  // namespace

GridPicture picture_of(const term::Grid& grid) {
  GridPicture picture;
  for (std::uint16_t y = 0; y < grid.height(); ++y) {
    std::string& text = picture.text.emplace_back();
    std::string& fg = picture.fg.emplace_back();
    std::string& bg = picture.bg.emplace_back();
    for (std::uint16_t x = 0; x < grid.width(); ++x) {
      const term::Cell& cell = grid.at(x, y);
      text += grid.text(cell);
      fg += colour_letter(cell.fg);
      bg += colour_letter(cell.bg);
    }
  }
  return picture;
}

}  // namespace wrenix::screen
