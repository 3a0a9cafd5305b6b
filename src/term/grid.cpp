#include "term/grid.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "utf8/code_point.hpp"

namespace wrenix::term {
namespace {

// A colour outside the palette, which no frame sets: a cell in it differs from every
// composed cell.
constexpr auto unset_color = static_cast<Color>(0xff);

bool fits(std::string_view text) {
  return !text.empty() && text.size() <= Cell::capacity;
}

// The bits of a cell that has nothing but what `set` puts in it: zero text, size and colour
// bits, a narrow kind and an agreed width.
template <typename Set>
std::uint64_t bits_with(Set set) {
  Cell cell;
  cell.bytes = {};
  cell.size = 0;
  cell.fg = static_cast<Color>(0);
  cell.bg = static_cast<Color>(0);
  set(cell);
  return std::bit_cast<std::uint64_t>(cell);
}

// Cells are put together in a register from the bits of their fields and stored whole: one
// built field by field in memory costs a stall when it is then copied as a whole. Each value
// is the bits of a field set to 1, to be multiplied by the value it is to hold.
struct FieldBits {
  std::array<std::uint64_t, Cell::inline_capacity> byte{};
  std::uint64_t size = bits_with([](Cell& cell) { cell.size = 1; });
  std::uint64_t kind = bits_with([](Cell& cell) { cell.kind = static_cast<CellKind>(1); });
  std::uint64_t agreement =
      bits_with([](Cell& cell) { cell.agreement = static_cast<WidthAgreement>(1); });
  std::uint64_t fg = bits_with([](Cell& cell) { cell.fg = static_cast<Color>(1); });
  std::uint64_t bg = bits_with([](Cell& cell) { cell.bg = static_cast<Color>(1); });

  FieldBits() {
    for (std::size_t k = 0; k < byte.size(); ++k) {
      byte[k] = bits_with([k](Cell& cell) { cell.bytes[k] = 1; });
    }
  }
  std::uint64_t colors(Color fg_color, Color bg_color) const {
    return fg * static_cast<std::uint8_t>(fg_color) | bg * static_cast<std::uint8_t>(bg_color);
  }
  std::uint64_t of(CellKind value) const { return kind * static_cast<std::uint8_t>(value); }
};
// Made on first use: a grid may be built while other files' statics are.
const FieldBits& field_bits() {
  static const FieldBits bits;
  return bits;
}

Cell blank(Color fg, Color bg) {
  Cell cell;
  cell.fg = fg;
  cell.bg = bg;
  return cell;
}

std::uint32_t stored_offset(const Cell& cell) {
  std::uint32_t offset = 0;
  std::memcpy(&offset, cell.bytes.data(), sizeof offset);
  return offset;
}

}  // namespace

Grid::Grid(std::uint16_t width, std::uint16_t height)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width) * height),
      stores_text_(height) {}

std::string_view Grid::stored_text(const Cell& cell) const {
  return std::string_view(stored_).substr(stored_offset(cell), cell.size);
}

bool Grid::same_stored_cell(const Cell& mine, const Grid& other, const Cell& theirs) const {
  return mine.size == theirs.size && mine.kind == theirs.kind && mine.fg == theirs.fg &&
         mine.bg == theirs.bg && stored_text(mine) == other.stored_text(theirs);
}

bool Grid::same_row(std::uint16_t y, const Grid& other, std::uint16_t other_y) const {
  const std::span<const Cell> mine = row(y);
  const std::span<const Cell> theirs = other.row(other_y);
  if (stores_text_[y] == 0 && other.stores_text_[other_y] == 0) {
    // A row of no columns has no cells to point at, and memcmp takes no null pointer.
    return mine.empty() || std::memcmp(mine.data(), theirs.data(), mine.size_bytes()) == 0;
  }
  for (std::size_t x = 0; x < mine.size(); ++x) {
    if (!same_cell(mine[x], other, theirs[x])) {
      return false;
    }
  }
  return true;
}

void Grid::shift_rows(std::uint16_t top, std::uint16_t bottom, bool up) {
  if (top >= bottom || bottom >= height_) {
    return;
  }
  const auto row_start = [&](std::uint16_t y) {
    return cells_.begin() + static_cast<std::ptrdiff_t>(index(0, y));
  };
  const std::uint16_t left_behind = up ? bottom : top;
  if (up) {
    std::copy(row_start(top + 1), row_start(bottom + 1), row_start(top));
    std::copy(stores_text_.begin() + top + 1, stores_text_.begin() + bottom + 1,
              stores_text_.begin() + top);
  } else {
    std::copy_backward(row_start(top), row_start(bottom), row_start(bottom + 1));
    std::copy_backward(stores_text_.begin() + top, stores_text_.begin() + bottom,
                       stores_text_.begin() + bottom + 1);
  }
  // The row the shift leaves blank is written again, whatever the next frame holds there.
  Cell unknown;
  unknown.fg = unset_color;
  std::fill(row_start(left_behind), row_start(left_behind) + width_, unknown);
  stores_text_[left_behind] = 0;
}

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
    std::fill(stores_text_.begin() + y, stores_text_.begin() + y_end, 0);
    if (y == 0 && y_end == height_) {
      stored_.clear();
    }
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

void Grid::set_text(Cell& cell, std::uint16_t y, std::string_view text) {
  // An empty cell would print nothing while the terminal's cursor is thought to advance.
  if (text.empty()) {
    text = " ";
  } else if (text.size() > Cell::capacity) {
    text = utf8::replacement_character;
  }
  cell.bytes.fill('\0');
  cell.size = static_cast<std::uint8_t>(text.size());
  cell.agreement = width_agreement(text);
  if (cell.holds_text()) {
    std::memcpy(cell.bytes.data(), text.data(), text.size());
    return;
  }
  const auto offset = static_cast<std::uint32_t>(stored_.size());
  std::memcpy(cell.bytes.data(), &offset, sizeof offset);
  stored_ += text;
  stores_text_[y] = 1;
}

std::size_t Grid::make_room(std::uint16_t x, std::uint16_t y, int width, Color fg, Color bg) {
  if (x >= width_ || y >= height_) {
    return no_room;
  }
  const std::size_t i = index(x, y);
  break_pair(i);
  cells_[i] = blank(fg, bg);
  if (width != 2) {
    return i;
  }
  if (x + 1 >= width_) {
    return no_room;
  }
  break_pair(i + 1);
  cells_[i + 1] = blank(fg, bg);
  return i;
}

void Grid::make_wide(std::size_t i) {
  cells_[i].kind = CellKind::WideLeft;
  Cell& right = cells_[i + 1];
  right.bytes.fill('\0');
  right.size = 0;
  right.kind = CellKind::WideRight;
}

void Grid::put(std::uint16_t x, std::uint16_t y, std::string_view grapheme, int width, Color fg,
               Color bg) {
  const std::size_t i = make_room(x, y, width, fg, bg);
  if (i == no_room) {
    return;
  }
  set_text(cells_[i], y, grapheme);
  // A stand-in for a grapheme too long is one cell wide; the blank after it keeps the two
  // cells counted on.
  if (width == 2 && fits(grapheme)) {
    make_wide(i);
  }
}

std::uint16_t Grid::put_code_points(std::uint16_t x, std::uint16_t y, std::string_view text,
                                    std::span<const SingleCodePoint> shapes, Color fg, Color bg) {
  const FieldBits& bits = field_bits();
  const std::uint64_t colors = bits.colors(fg, bg);
  const std::uint64_t wide_right = colors | bits.of(CellKind::WideRight);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const text_end = bytes + text.size();
  for (const SingleCodePoint& shape : shapes) {
    if (shape.width == 0) {
      bytes += shape.size;
      continue;
    }
    // As make_room does, but for the blanks it leaves, which are overwritten at once.
    const std::size_t i = index(x, y);
    if (x + shape.width > width_ || y >= height_) {
      make_room(x, y, shape.width, fg, bg);
    } else {
      // Checked here first: most cells overwritten are narrow, and need no call.
      if (cells_[i].kind != CellKind::Narrow) {
        break_pair(i);
      }
      if (shape.width == 2 && cells_[i + 1].kind != CellKind::Narrow) {
        break_pair(i + 1);
      }
      std::uint64_t cell = colors | bits.size * shape.size |
                           bits.agreement * static_cast<std::uint8_t>(shape.agreement);
      if (std::endian::native == std::endian::little && text_end - bytes >= 4) {
        // Four bytes read at once and those past the code point masked off: a loop over as
        // many bytes as it has would mispredict a branch on most characters of a mixed text.
        std::uint32_t four = 0;
        std::memcpy(&four, bytes, sizeof four);
        cell |= four & (0xFFFFFFFFu >> (32 - 8 * shape.size));
      } else {
        for (std::size_t k = 0; k < shape.size; ++k) {
          cell |= bits.byte[k] * bytes[k];
        }
      }
      if (shape.width == 2) {
        cell |= bits.of(CellKind::WideLeft);
        cells_[i + 1] = std::bit_cast<Cell>(wide_right);
      }
      cells_[i] = std::bit_cast<Cell>(cell);
    }
    x = static_cast<std::uint16_t>(x + shape.width);
    bytes += shape.size;
  }
  return x;
}

void Grid::put_ascii(std::uint16_t x, std::uint16_t y, std::string_view text, Color fg, Color bg) {
  if (x >= width_ || y >= height_ || text.empty()) {
    return;
  }
  text = text.substr(0, static_cast<std::size_t>(width_ - x));
  const std::size_t first = index(x, y);
  // Pairs inside the run are overwritten whole; only those across its ends need breaking.
  break_pair(first);
  break_pair(first + text.size() - 1);
  Cell pattern = blank(fg, bg);
  pattern.bytes[0] = '\0';
  const auto bits = std::bit_cast<std::uint64_t>(pattern);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The character merged into the cell's bits, stored whole: building the cell field by
    // field would cost a stall on every cell while the processor reassembles it.
    Cell with_character = pattern;
    if constexpr (std::endian::native == std::endian::little) {
      with_character = std::bit_cast<Cell>(bits | static_cast<unsigned char>(text[i]));
    } else {
      with_character.bytes[0] = text[i];
    }
    cells_[first + i] = with_character;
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
