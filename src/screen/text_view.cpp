#include "screen/text_view.hpp"

#include <algorithm>
#include <string>

#include "screen/clip.hpp"
#include "screen/text_painter.hpp"

namespace wrenix::screen {
namespace {

// The number right-aligned in the gutter's digits, then a space; a longer number is written
// whole.
std::string gutter_text(std::uint64_t line_number) {
  const std::string digits = std::to_string(line_number);
  const std::size_t width = gutter_digits;
  std::string text(width - std::min(width, digits.size()), ' ');
  text += digits;
  text += ' ';
  return text;
}

}  // namespace

void render_text_view(term::Grid& grid, const document::Lines& lines, std::uint64_t scroll_offset,
                      const Palette& palette, const Rect& interior) {
  if (scroll_offset >= lines.size()) {
    return;
  }
  const Rect area = clip_to_grid(interior, grid);
  const std::uint64_t rows = std::min<std::uint64_t>(area.height, lines.size() - scroll_offset);
  const auto end = static_cast<std::uint16_t>(area.x + area.width);
  std::string scratch;
  for (std::uint16_t row = 0; row < rows; ++row) {
    const std::uint64_t index = scroll_offset + row;
    const auto y = static_cast<std::uint16_t>(area.y + row);
    const std::uint16_t text_x = paint_text(
        grid, {area.x, y, end, palette.line_number_fg, palette.pane_bg}, gutter_text(index + 1));
    // Only the part that can show is read, however long the line, and a line held in pieces
    // gives it without gathering the rest.
    const std::size_t shown_at_most = bytes_read_for(static_cast<std::uint16_t>(end - text_x)) + 1;
    paint_text(grid, {text_x, y, end, palette.text_fg, palette.pane_bg},
               lines.prefix(static_cast<std::size_t>(index), shown_at_most, scratch));
  }
}

}  // namespace wrenix::screen
