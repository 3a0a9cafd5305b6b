#include "term/frame_writer.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <span>
#include <string_view>

#include "term/display_width.hpp"
#include "term/sequences.hpp"

namespace wrenix::term {
namespace {

using sequences::append_number;
using sequences::csi;
using sequences::parameter_separator;

unsigned foreground_code(Color color) {
  const unsigned index = static_cast<unsigned>(color);
  return color == Color::Default ? 39 : index < 8 ? 30 + index : 90 + index - 8;
}

unsigned background_code(Color color) {
  return foreground_code(color) + 10;
}

bool is_bright(Color color) {
  return color >= Color::DarkGray && color <= Color::White;
}

void set_colors(Color fg, Color bg, FrameWriterState& state, std::string& out) {
  if (state.fg == fg && state.bg == bg) {
    return;
  }
  out += csi;
  bool first = true;
  const auto parameter = [&](unsigned value) {
    if (!first) {
      out += parameter_separator;
    }
    first = false;
    append_number(out, value);
  };
  if (!state.fg || !state.bg) {
    // Whatever attributes were set before us go too.
    parameter(0);
    state.fg = Color::Default;
    state.bg = Color::Default;
  } else if (is_bright(*state.fg) && !is_bright(fg)) {
    // The Linux console shows a bright foreground as bold, which outlives the colour.
    parameter(22);
  }
  if (state.fg != fg) {
    parameter(foreground_code(fg));
  }
  if (state.bg != bg) {
    parameter(background_code(bg));
  }
  out += sequences::graphic_rendition;
  state.fg = fg;
  state.bg = bg;
}

std::size_t digits(unsigned value) {
  return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4 : 5;
}

// CSI n <final>, with n left out when it is 1.
std::size_t relative_move_size(unsigned n) {
  return csi.size() + (n == 1 ? 0 : digits(n)) + 1;
}

void append_relative_move(unsigned n, char final_byte, std::string& out) {
  out += csi;
  if (n != 1) {
    append_number(out, n);
  }
  out += final_byte;
}

// Whether printing the cell again moves the cursor one cell on and changes nothing else.
bool reprints_in_pen(const Cell& cell, const FrameWriterState& state) {
  const auto c = static_cast<unsigned char>(cell.bytes[0]);
  return cell.kind == CellKind::Narrow && cell.size == 1 && c >= 0x20 && c < 0x7f &&
         state.fg == cell.fg && state.bg == cell.bg;
}

// The cursor to (x, y) and the pen to the colours, each only where it is not already.
inline void place(std::span<const Cell> row, std::uint16_t x, std::uint16_t y, Color fg, Color bg,
                  FrameWriterState& state, std::string& out) {
  // Checked here first: most cells of a changed run follow the last in the same colours.
  if (state.cursor_x != x || state.cursor_y != y) {
    move_cursor_along(row, x, y, state, out);
  }
  if (state.fg != fg || state.bg != bg) {
    set_colors(fg, bg, state, out);
  }
}

// After the last column the terminal waits to wrap, and the next character would scroll.
void note_cursor_after(unsigned end, std::uint16_t row_width, FrameWriterState& state) {
  if (end == row_width) {
    forget_cursor(state);
  } else {
    state.cursor_x = static_cast<std::uint16_t>(end);
  }
}

inline void write_cell(std::uint16_t x, std::uint16_t y, std::uint16_t columns, const Cell& cell,
                       const Grid& grid, FrameWriterState& state, std::string& out) {
  const std::span<const Cell> row = grid.row(y);
  const auto row_width = static_cast<std::uint16_t>(row.size());
  const std::string_view text = grid.text(cell);
  const WidthAgreement agreement =
      text.size() == 1 ? WidthAgreement::Agreed : width_agreement(text);
  if (columns == 2 && agreement != WidthAgreement::Agreed) {
    // The second cell first, as a blank: a terminal whose width table has this grapheme one
    // cell wide then shows a blank there, not what the cell held before.
    const auto second = static_cast<std::uint16_t>(x + 1);
    place(row, second, y, cell.fg, cell.bg, state, out);
    out.push_back(' ');
    note_cursor_after(second + 1u, row_width, state);
  }
  place(row, x, y, cell.fg, cell.bg, state, out);
  if (text.size() == 1) {
    out.push_back(text[0]);
  } else {
    out.append(text);
  }
  // Where terminals' width tables differ, the next write is placed by an explicit move.
  note_cursor_after(x + columns, row_width, state);
  if (agreement == WidthAgreement::Position) {
    forget_cursor(state);
  } else if (agreement == WidthAgreement::Column) {
    state.cursor_x.reset();
  }
}

}  // namespace

void forget_cursor(FrameWriterState& state) {
  state.cursor_x.reset();
  state.cursor_y.reset();
}

void move_cursor(std::uint16_t x, std::uint16_t y, FrameWriterState& state, std::string& out) {
  if (state.cursor_x == x && state.cursor_y == y) {
    return;
  }
  const std::size_t absolute = csi.size() + digits(y + 1u) + 1 + digits(x + 1u) + 1;
  if (!state.cursor_x && state.cursor_y == y) {
    // Only the column is unknown: to it on the same row.
    out += csi;
    append_number(out, x + 1u);
    out += sequences::cursor_column;
    state.cursor_x = x;
    return;
  }
  if (state.cursor_x && state.cursor_y) {
    const unsigned from_x = *state.cursor_x;
    const unsigned from_y = *state.cursor_y;
    const std::size_t vertical =
        y == from_y ? 0 : relative_move_size(y > from_y ? y - from_y : from_y - y);
    // Along the row: nothing, forward, back, or a carriage return and forward from column 0.
    const std::size_t along = x == from_x  ? 0
                              : x > from_x ? relative_move_size(x - from_x)
                                           : relative_move_size(from_x - x);
    const std::size_t from_start = 1 + (x == 0 ? 0 : relative_move_size(x));
    if (vertical + std::min(along, from_start) < absolute) {
      if (y != from_y) {
        append_relative_move(y > from_y ? y - from_y : from_y - y,
                             y > from_y ? sequences::cursor_down : sequences::cursor_up, out);
      }
      if (along <= from_start) {
        if (x != from_x) {
          append_relative_move(x > from_x ? x - from_x : from_x - x,
                               x > from_x ? sequences::cursor_forward : sequences::cursor_back,
                               out);
        }
      } else {
        out += sequences::carriage_return;
        if (x != 0) {
          append_relative_move(x, sequences::cursor_forward, out);
        }
      }
      state.cursor_x = x;
      state.cursor_y = y;
      return;
    }
  }
  out += csi;
  append_number(out, y + 1u);
  out += parameter_separator;
  append_number(out, x + 1u);
  out += sequences::cursor_position;
  state.cursor_x = x;
  state.cursor_y = y;
}

void move_cursor_along(std::span<const Cell> row, std::uint16_t x, std::uint16_t y,
                       FrameWriterState& state, std::string& out) {
  if (state.cursor_y == y && state.cursor_x && *state.cursor_x < x && x < row.size()) {
    const std::uint16_t from = *state.cursor_x;
    const std::size_t gap = x - from;
    if (gap < relative_move_size(static_cast<unsigned>(gap)) &&
        std::all_of(row.begin() + from, row.begin() + x,
                    [&](const Cell& cell) { return reprints_in_pen(cell, state); })) {
      for (std::uint16_t i = from; i < x; ++i) {
        out += row[i].bytes[0];
      }
      state.cursor_x = x;
      return;
    }
  }
  move_cursor(x, y, state, out);
}

void write_frame_diff(const Grid& previous, const Grid& next, FrameWriterState& state,
                      std::string& out) {
  assert(previous.width() == next.width() && previous.height() == next.height());
  const std::uint16_t width = next.width();
  if (width == 0) {
    return;
  }
  out.reserve(out.size() + static_cast<std::size_t>(width) * next.height());
  for (std::uint16_t y = 0; y < next.height(); ++y) {
    const std::span<const Cell> before = previous.row(y);
    const std::span<const Cell> after = next.row(y);
    // Most rows of most frames are unchanged.
    if (next.same_row(y, previous, y)) {
      continue;
    }
    for (std::uint16_t x = 0; x < width;) {
      const Cell& cell = after[x];
      const std::uint16_t columns = cell.kind == CellKind::WideLeft ? 2 : 1;
      const bool changed = !next.same_cell(cell, previous, before[x]) ||
                           (columns == 2 && !next.same_cell(after[x + 1], previous, before[x + 1]));
      if (changed) {
        write_cell(x, y, columns, cell, next, state, out);
      }
      x = static_cast<std::uint16_t>(x + columns);
    }
  }
}

}  // namespace wrenix::term
