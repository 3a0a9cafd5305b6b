#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "term/color.hpp"
#include "term/grid.hpp"

namespace wrenix::screen {

// Where a text goes: the cells from column x up to, not including, column end of row y.
struct TextArea {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t end = 0;
  term::Color fg = term::Color::Default;
  term::Color bg = term::Color::Default;
};

// No cell holds more than Cell::capacity bytes, so a row needs no more than this per cell;
// the slack is for the odd zero-width character. Reading no further keeps the cost of a row
// the same however long its text is, even a text of nothing but zero-width characters.
constexpr std::size_t scan_bytes_per_cell = 2 * term::Cell::capacity;

// How much of a text paint_text reads for `cells` cells: a text cut one byte longer than this
// paints as the whole of it does.
constexpr std::size_t bytes_read_for(std::uint16_t cells) {
  return std::size_t{cells} * scan_bytes_per_cell;
}

// Places `text` grapheme by grapheme from area.x, each in as many cells as it is wide, and
// stops at the first one that would pass area.end; a grapheme of width 0 takes no cell.
// Control characters and invalid bytes take one cell each and never reach the grid as
// they are: a tab shows as a blank, a C0 control or DEL as its control picture, anything
// else as U+FFFD. Returns the column after the last cell it wrote.
std::uint16_t paint_text(term::Grid& grid, const TextArea& area, std::string_view text);

}  // namespace wrenix::screen
