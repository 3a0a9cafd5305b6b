#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "term/color.hpp"
#include "term/display_width.hpp"

namespace wrenix::term {

enum class CellKind : std::uint8_t {
  Narrow,     // a grapheme one cell wide (or a blank)
  WideLeft,   // the left half of a two-cell grapheme; it holds the text
  WideRight,  // the right half; it holds no text of its own
};

// One screen position in eight bytes: a grapheme cluster, its colours, its share of a wide
// grapheme and how far terminals agree on its width, decided once when its text is written.
// A grapheme of up to four bytes (any single code point) is held in the cell itself; a longer
// one is kept by the grid and the cell says where, so a cell's text is read through its grid.
// Unused bytes stay zero so that cells holding their text compare by value.
struct Cell {
  // The longest grapheme a cell shows: the longest emoji sequence in use, a kiss with two
  // skin tones (ten code points, 35 bytes). Anything longer, such as a letter under a pile of
  // combining marks, shows as U+FFFD, so no cell holds unbounded text.
  static constexpr std::size_t capacity = 35;
  static constexpr std::size_t inline_capacity = 4;

  std::array<char, inline_capacity> bytes{' '};  // the text, or its offset in the grid's store
  std::uint8_t size = 1;                         // the text's length in bytes
  CellKind kind : 4 = CellKind::Narrow;
  WidthAgreement agreement : 4 = WidthAgreement::Agreed;
  Color fg = Color::Default;
  Color bg = Color::Default;

  bool holds_text() const { return size <= inline_capacity; }
};
static_assert(sizeof(Cell) == 8 && std::has_unique_object_representations_v<Cell>);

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
  // The grapheme of one of this grid's cells; empty for the right half of a wide one.
  std::string_view text(const Cell& cell) const {
    return cell.holds_text() ? std::string_view(cell.bytes.data(), cell.size) : stored_text(cell);
  }
  std::string_view text(std::uint16_t x, std::uint16_t y) const { return text(at(x, y)); }

  // Whether a cell of this grid shows what a cell of `other` shows.
  bool same_cell(const Cell& mine, const Grid& other, const Cell& theirs) const {
    if (std::memcmp(&mine, &theirs, sizeof(Cell)) == 0 && mine.holds_text()) {
      return true;
    }
    return !mine.holds_text() && !theirs.holds_text() && same_stored_cell(mine, other, theirs);
  }
  // Whether row y shows the same as row other_y of `other`, which has the same width.
  bool same_row(std::uint16_t y, const Grid& other, std::uint16_t other_y) const;

  // Blank cells in these colours over the rectangle, clipped to the grid.
  void fill(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height, Color fg,
            Color bg);

  // Writes one grapheme cluster of display width 1 or 2 at (x, y). A wide grapheme that
  // would not fit before the grid's right edge leaves a blank instead; a grapheme longer
  // than a cell can hold shows as U+FFFD (followed by a blank if it was wide), an empty one
  // as a blank. Positions outside the grid are ignored.
  void put(std::uint16_t x, std::uint16_t y, std::string_view grapheme, int width, Color fg,
           Color bg);

  // Writes graphemes of one code point each, as single_code_points described them, one after
  // another from (x, y): `text` holds their bytes in order. The same as a put for each, only
  // faster. Returns the column after them.
  std::uint16_t put_code_points(std::uint16_t x, std::uint16_t y, std::string_view text,
                                std::span<const SingleCodePoint> shapes, Color fg, Color bg);

  // Moves rows top to bottom one row up (row top is lost) or down (row bottom is lost), as a
  // terminal's scroll region does. The row left behind holds cells that match no cell at all:
  // the blank a terminal puts there takes colours that differ from terminal to terminal.
  void shift_rows(std::uint16_t top, std::uint16_t bottom, bool up);

  // Writes each byte of `text`, all printable ASCII, as a grapheme of one cell, from (x, y)
  // up to the grid's right edge. The same as a put per byte, only faster.
  void put_ascii(std::uint16_t x, std::uint16_t y, std::string_view text, Color fg, Color bg);

 private:
  std::size_t index(std::uint16_t x, std::uint16_t y) const {
    return static_cast<std::size_t>(y) * width_ + x;
  }
  std::string_view stored_text(const Cell& cell) const;
  bool same_stored_cell(const Cell& mine, const Grid& other, const Cell& theirs) const;
  void set_text(Cell& cell, std::uint16_t y, std::string_view text);
  // Blanks the cells a grapheme `width` cells wide takes at (x, y), breaking the pairs it
  // overwrites, and returns the index of the one for its text: no_room outside the grid, and
  // for a wide grapheme at its right edge, which leaves a blank.
  static constexpr std::size_t no_room = SIZE_MAX;
  std::size_t make_room(std::uint16_t x, std::uint16_t y, int width, Color fg, Color bg);
  // Turns cell i and the one after it into the halves of a wide grapheme.
  void make_wide(std::size_t i);
  // Turns the cell into a narrow blank, and its partner too if it was half of a wide pair.
  void break_pair(std::size_t i);

  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  std::vector<Cell> cells_;
  // The graphemes too long for their cells, one after another; emptied when every cell is.
  std::string stored_;
  // Per row: whether a cell of it may point into stored_, so that rows without any compare
  // as bytes.
  std::vector<std::uint8_t> stores_text_;
};

}  // namespace wrenix::term
