#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "term/color.hpp"

namespace wrenix::term {

enum class CellKind : std::uint8_t {
  Narrow,     // a grapheme one cell wide (or a blank)
  WideLeft,   // the left half of a two-cell grapheme; it holds the text
  WideRight,  // the right half; it holds no text of its own
};

// One screen position: a grapheme cluster as UTF-8, its colours and its share of a wide
// grapheme. Unused bytes stay zero so that cells compare by value.
struct Cell {
  static constexpr std::size_t capacity = 28;

  std::array<char, capacity> bytes{' '};
  std::uint8_t size = 1;
  CellKind kind = CellKind::Narrow;
  Color fg = Color::Default;
  Color bg = Color::Default;

  std::string_view text() const { return {bytes.data(), size}; }
  // Every frame compares every cell; whole-object comparison is a couple of vector compares
  // where member-wise comparison calls memcmp per cell.
  bool operator==(const Cell& other) const { return std::memcmp(this, &other, sizeof(Cell)) == 0; }
};
static_assert(std::has_unique_object_representations_v<Cell>);

// The off-screen frame: width x height cells, row by row. Writing either half of a wide
// grapheme blanks its other half, so the grid never holds half a character.
class Grid {
 public:
  Grid() = default;
  Grid(std::uint16_t width, std::uint16_t height);

  std::uint16_t width() const { return width_; }
  std::uint16_t height() const { return height_; }
  const Cell& at(std::uint16_t x, std::uint16_t y) const { return cells_[index(x, y)]; }
  std::span<const Cell> row(std::uint16_t y) const {
    return std::span(cells_).subspan(index(0, y), width_);
  }

  // Blank cells in these colours over the rectangle, clipped to the grid.
  void fill(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height, Color fg,
            Color bg);

  // Writes one grapheme cluster of display width 1 or 2 at (x, y). A wide grapheme that
  // would not fit before the grid's right edge leaves a blank instead; a grapheme longer
  // than a cell can hold shows as U+FFFD (followed by a blank if it was wide), an empty one
  // as a blank. Positions outside the grid are ignored.
  void put(std::uint16_t x, std::uint16_t y, std::string_view grapheme, int width, Color fg,
           Color bg);

  // Writes each byte of `text`, all printable ASCII, as a grapheme of one cell, from (x, y)
  // up to the grid's right edge. The same as a put per byte, only faster.
  void put_ascii(std::uint16_t x, std::uint16_t y, std::string_view text, Color fg, Color bg);

  bool operator==(const Grid&) const = default;

 private:
  std::size_t index(std::uint16_t x, std::uint16_t y) const {
    return static_cast<std::size_t>(y) * width_ + x;
  }
  // Turns the cell into a narrow blank, and its partner too if it was half of a wide pair.
  void break_pair(std::size_t i);

  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace wrenix::term
