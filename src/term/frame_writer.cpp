#include "term/frame_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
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

// CSI n G, which takes the cursor to column x on its row.
constexpr std::size_t longest_column_move = 8;
char* write_column_move(char* out, unsigned x) {
  out = std::copy(csi.begin(), csi.end(), out);
  out = std::to_chars(out, out + 5, x + 1).ptr;
  *out++ = sequences::cursor_column;
  return out;
}

// The bytes of one cursor move, gathered on the stack and appended in one go: a move is
// written after most characters of some scripts, and appending it piece by piece costs
// several times as much.
class Move {
 public:
  void carriage_return() { add(sequences::carriage_return); }
  // CSI n <final>, with n left out when it is 1.
  void relative(unsigned n, char final_byte) {
    add_csi();
    if (n != 1) {
      add_number(n);
    }
    add(final_byte);
  }
  void to_column(unsigned x) {
    size_ = static_cast<std::size_t>(write_column_move(bytes_.data() + size_, x) - bytes_.data());
  }
  void to(unsigned x, unsigned y) {
    add_csi();
    add_number(y + 1);
    add(parameter_separator);
    add_number(x + 1);
    add(sequences::cursor_position);
  }
  void append_to(std::string& out) const { out.append(bytes_.data(), size_); }

 private:
  void add(char c) { bytes_[size_++] = c; }
  void add_csi() {
    std::memcpy(bytes_.data() + size_, csi.data(), csi.size());
    size_ += csi.size();
  }
  void add_number(unsigned n) {
    size_ = static_cast<std::size_t>(
        std::to_chars(bytes_.data() + size_, bytes_.data() + bytes_.size(), n).ptr - bytes_.data());
  }

  // The longest: a carriage return and two relative moves of five digits.
  std::array<char, 24> bytes_{};
  std::size_t size_ = 0;
};

unsigned distance(unsigned a, unsigned b) {
  return a > b ? a - b : b - a;
}

// Fills `move` with the relative moves from where the cursor stands, when the row it stands
// on is known and they are shorter than an absolute move: up or down, then along the row
// (nothing, forward, back), or a carriage return and forward from column 0, which needs no
// known column.
bool relative_move(unsigned x, unsigned y, const FrameWriterState& state, Move& move) {
  if (!state.cursor_y) {
    return false;
  }
  const unsigned from_y = *state.cursor_y;
  const std::size_t absolute = csi.size() + digits(y + 1) + 1 + digits(x + 1) + 1;
  const std::size_t vertical = y == from_y ? 0 : relative_move_size(distance(y, from_y));
  const std::size_t from_start = 1 + (x == 0 ? 0 : relative_move_size(x));
  std::size_t along = from_start + 1;  // unreachable without a known column
  if (state.cursor_x) {
    along = x == *state.cursor_x ? 0 : relative_move_size(distance(x, *state.cursor_x));
  }
  if (vertical + std::min(along, from_start) >= absolute) {
    return false;
  }
  if (y != from_y) {
    move.relative(distance(y, from_y), y > from_y ? sequences::cursor_down : sequences::cursor_up);
  }
  if (along <= from_start) {
    if (x != *state.cursor_x) {
      move.relative(distance(x, *state.cursor_x),
                    x > *state.cursor_x ? sequences::cursor_forward : sequences::cursor_back);
    }
  } else {
    move.carriage_return();
    if (x != 0) {
      move.relative(x, sequences::cursor_forward);
    }
  }
  return true;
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
  const WidthAgreement agreement = cell.agreement;
  if (columns == 2 && agreement != WidthAgreement::Agreed) {
    // The second cell first, as a blank: a terminal whose width table has this grapheme one
    // cell wide then shows a blank there, not what the cell held before.
    const auto second = static_cast<std::uint16_t>(x + 1);
    place(row, second, y, cell.fg, cell.bg, state, out);
    out.push_back(' ');
    note_cursor_after(second + 1u, row_width, state);
  }
  place(row, x, y, cell.fg, cell.bg, state, out);
  if (cell.size == 1) {
    out.push_back(cell.bytes[0]);
  } else {
    out.append(grid.text(cell));
  }
  // Where terminals' width tables differ, the next write is placed by an explicit move.
  note_cursor_after(x + columns, row_width, state);
  if (agreement == WidthAgreement::Position) {
    forget_cursor(state);
  } else if (agreement == WidthAgreement::Column) {
    state.cursor_x.reset();
  }
}

std::uint64_t bits_of(const Cell& cell) {
  return std::bit_cast<std::uint64_t>(cell);
}

// The bytes of a run of cells are gathered on the stack and appended to the frame a few
// hundred at a time: most cells are a byte or three, which appending one by one costs many
// times over. The end of what is gathered is a local pointer, kept in a register: one in
// memory would be read again after every byte stored, which could be it.
using RunBuffer = std::array<char, 512>;

// Appends what is gathered when there may be no room for another cell after a move.
char* make_room(RunBuffer& buffer, char* end, std::string& out) {
  if (end > buffer.data() + buffer.size() - Cell::inline_capacity - longest_column_move) {
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    return buffer.data();
  }
  return end;
}

// Writes the cells from x on as write_cell would, without its checks, for as long as they
// differ from `before` and are of the commonest kind: text held in the cell, of one code point
// or ASCII, in the pen's colours, wide only where terminals agree on the width (write_cell
// writes the others' second cell first), and ending before the last column (after which the
// cursor is forgotten). The cursor stands on their row, at x or, after a character some
// terminals draw wider or narrower, at a column not known, which each cell is then moved to
// first. Returns the column after the cells written.
std::uint16_t write_run(std::span<const Cell> after, std::span<const Cell> before, std::uint16_t x,
                        FrameWriterState& state, std::string& out) {
  const Color fg = *state.fg;
  const Color bg = *state.bg;
  // The commonest cell of all, an ASCII character in the pen's colours, is told by its bits:
  // all but its byte are those of this one.
  Cell ascii;
  ascii.bytes = {};
  ascii.fg = fg;
  ascii.bg = bg;
  const auto ascii_bits = std::bit_cast<std::uint64_t>(ascii);
  const auto text_byte =
      std::bit_cast<std::uint64_t>(std::array<unsigned char, sizeof(Cell)>{0xff});
  RunBuffer buffer;  // left unset: only what was gathered is appended
  char* end = buffer.data();
  bool column_known = state.cursor_x.has_value();
  std::size_t i = x;
  for (const std::size_t last = after.size() - 1; i < last;) {
    if (column_known) {
      for (; i < last; ++i) {
        const std::uint64_t bits = bits_of(after[i]);
        if ((bits & ~text_byte) != ascii_bits || bits == bits_of(before[i])) {
          break;
        }
        end = make_room(buffer, end, out);
        *end++ = after[i].bytes[0];
      }
      if (i == last) {
        break;
      }
    }
    const Cell& cell = after[i];
    const std::size_t columns = cell.kind == CellKind::WideLeft ? 2 : 1;
    // Told without a branch for each test: in a text that mixes scripts, each would be
    // mispredicted often.
    const bool plain =
        (cell.fg == fg) & (cell.bg == bg) & (cell.size <= Cell::inline_capacity) &
        (cell.kind != CellKind::WideRight) & (cell.agreement != WidthAgreement::Position) &
        ((columns == 1) | (cell.agreement == WidthAgreement::Agreed)) & (i + columns <= last);
    const std::uint64_t right_change =
        columns == 2 ? bits_of(after[i + 1]) ^ bits_of(before[i + 1]) : 0;
    const bool changed = ((bits_of(cell) ^ bits_of(before[i])) | right_change) != 0;
    if (!(plain & changed)) {
      break;
    }
    end = make_room(buffer, end, out);
    if (!column_known) {
      end = write_column_move(end, static_cast<unsigned>(i));
    }
    // All four of the cell's bytes, those past its text too, which what comes next
    // overwrites: a copy of as many bytes as the text has would mispredict a branch on most
    // characters of a mixed text.
    std::memcpy(end, cell.bytes.data(), Cell::inline_capacity);
    end += cell.size;
    column_known = cell.agreement == WidthAgreement::Agreed;
    i += columns;
  }
  out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  if (column_known) {
    state.cursor_x = static_cast<std::uint16_t>(i);
  } else {
    state.cursor_x.reset();
  }
  return static_cast<std::uint16_t>(i);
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
  Move move;
  if (!state.cursor_x && state.cursor_y == y && x != 0) {
    // Only the column is unknown: to it on the same row, never longer than a carriage
    // return and a move forward.
    move.to_column(x);
  } else if (!relative_move(x, y, state, move)) {
    move.to(x, y);
  }
  move.append_to(out);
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
      x = static_cast<std::uint16_t>(x + columns);
      if (changed) {
        write_cell(static_cast<std::uint16_t>(x - columns), y, columns, cell, next, state, out);
        if (state.cursor_y == y && (!state.cursor_x || state.cursor_x == x)) {
          x = write_run(after, before, x, state, out);
        }
      }
    }
  }
}

}  // namespace wrenix::term
