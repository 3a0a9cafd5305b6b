#include "term/grid.hpp"

#include <algorithm>
#include <cstring>

namespace wrenix::term {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

Cell blank(Color fg, Color bg) {
  Cell cell;
  cell.fg = fg;
  cell.bg = bg;
  return cell;
}

bool fits(std::string_view text) {
  return !text.empty() && text.size() <= Cell::capacity;
}

void set_text(Cell& cell, std::string_view text) {
  // An empty cell would print nothing while the terminal's cursor is thought to advance.
  if (text.empty()) {
    text = " ";
  } else if (text.size() > Cell::capacity) {
    text = replacement_character;
  }
  cell.bytes.fill('\0');
  std::memcpy(cell.bytes.data(), text.data(), text.size());
  cell.size = static_cast<std::uint8_t>(text.size());
}

}  // namespace

Grid::Grid(std::uint16_t width, std::uint16_t height)
    : width_(width), height_(height), cells_(static_cast<std::size_t>(width) * height) {}

void Grid::fill(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                Color fg, Color bg) {
  const std::uint16_t x_end = static_cast<std::uint16_t>(std::min<int>(x + width, width_));
  const std::uint16_t y_end = static_cast<std::uint16_t>(std::min<int>(y + height, height_));
  if (x >= x_end || y >= y_end) {
    return;
  }
  const Cell filler = blank(fg, bg);
  if (x == 0 && x_end == width_) {
    // Whole rows: no pair can straddle an edge, and the rows are one run of cells.
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(0, y)),
              cells_.begin() + static_cast<std::ptrdiff_t>(index(0, y_end)), filler);
    return;
  }
  for (std::uint16_t row = y; row < y_end; ++row) {
    // A wide pair straddling the rectangle's edges loses its outer half too.
    break_pair(index(x, row));
    break_pair(index(static_cast<std::uint16_t>(x_end - 1), row));
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(x, row)),
              cells_.begin() + static_cast<std::ptrdiff_t>(index(x_end - 1, row)) + 1, filler);
  }
}

void Grid::put(std::uint16_t x, std::uint16_t y, std::string_view grapheme, int width, Color fg,
               Color bg) {
  if (x >= width_ || y >= height_) {
    return;
  }
  const std::size_t i = index(x, y);
  break_pair(i);
  Cell& cell = cells_[i];
  cell = blank(fg, bg);
  if (width != 2) {
    set_text(cell, grapheme);
    return;
  }
  if (x + 1 >= width_) {
    return;
  }
  break_pair(i + 1);
  Cell& right = cells_[i + 1];
  right = blank(fg, bg);
  set_text(cell, grapheme);
  if (!fits(grapheme)) {
    // Its stand-in is one cell wide; the blank after it keeps the two cells counted on.
    return;
  }
  cell.kind = CellKind::WideLeft;
  right.bytes.fill('\0');
  right.size = 0;
  right.kind = CellKind::WideRight;
}

void Grid::put_ascii(std::uint16_t x, std::uint16_t y, std::string_view text, Color fg, Color bg) {
  if (x >= width_ || y >= height_ || text.empty()) {
    return;
  }
  text = text.substr(0, static_cast<std::size_t>(width_ - x));
  const std::size_t first = index(x, y);
  const std::size_t last = first + text.size() - 1;
  // Pairs inside the run are overwritten whole; only those across its ends need breaking.
  break_pair(first);
  break_pair(last);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Field by field, straight into the grid: a whole Cell built beforehand costs a stall on
    // every cell while the processor reassembles it.
    Cell& cell = cells_[first + i];
    cell.bytes = {text[i]};
    cell.size = 1;
    cell.kind = CellKind::Narrow;
    cell.fg = fg;
    cell.bg = bg;
  }
}

void Grid::break_pair(std::size_t i) {
  Cell& cell = cells_[i];
  if (cell.kind == CellKind::Narrow) {
    return;
  }
  if (cell.kind == CellKind::WideLeft && i + 1 < cells_.size()) {
    Cell& right = cells_[i + 1];
    right = blank(right.fg, right.bg);
  } else if (cell.kind == CellKind::WideRight && i > 0) {
    Cell& left = cells_[i - 1];
    left = blank(left.fg, left.bg);
  }
  cell = blank(cell.fg, cell.bg);
}

}  // namespace wrenix::term
