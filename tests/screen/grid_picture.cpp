/*
 * Reads a grid cell by cell, from the top left, into parallel rows of text and colours.
 */
#include "grid_picture.hpp"

namespace wrenix::screen {

ScreenPicture picture_of(const term::Grid& grid) {
  ScreenPicture picture;
  for (std::uint16_t y = 0; y < grid.height(); ++y) {
    std::string& text = picture.text.emplace_back();
    std::string& fg = picture.fg.emplace_back();
    std::string& bg = picture.bg.emplace_back();
    for (std::uint16_t x = 0; x < grid.width(); ++x) {
      const term::Cell& cell = grid.at(x, y);
      // Text grows by a grapheme's bytes, so only the colour rows can be indexed by column.
      text += grid.text(cell);
      fg += support::color_letter(cell.fg);
      bg += support::color_letter(cell.bg);
    }
  }
  return picture;
}

}  // namespace wrenix::screen
