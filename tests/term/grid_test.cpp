/*
 * Checks that drawing on a Grid never leaves half of a wide grapheme behind, stays inside the grid
 * and gives the same cells by its fast and its general path. A table of small drawings is compared
 * with the expected text of row 0, and further tests cover colours, the extreme sizes and the
 * shortcuts for runs of text. The shortcut test draws the same text on two equal grids, one
 * through the run functions and one grapheme by grapheme, then compares everything the cells hold.
 */
#include "term/grid.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/script_samples.hpp"
#include "term/put_ascii.hpp"

namespace wrenix::term {
namespace {

constexpr std::string_view wide_sun = "\xE6\x97\xA5";   // 日, two cells
constexpr std::string_view wide_book = "\xE6\x9C\xAC";  // 本, two cells
constexpr std::string_view replacement = "\xEF\xBF\xBD";
// Woman, light skin tone, ZWJ, heart, VS16, ZWJ, kiss mark, ZWJ, man, medium-light skin tone.
constexpr std::string_view kiss_with_skin_tones =
    "\U0001F469\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468\U0001F3FC";

// The row's cells as text; the right half of a wide grapheme holds none.
std::vector<std::string> row_cells(const Grid& grid, std::uint16_t y) {
  std::vector<std::string> cells;
  for (std::uint16_t x = 0; x < grid.width(); ++x) {
    cells.emplace_back(grid.text(x, y));
  }
  return cells;
}

// The width is given as 2 whatever the bytes are, so a case can also pass an overlong run of
// letters as a wide grapheme.
void put_wide(Grid& grid, std::uint16_t x, std::string_view grapheme) {
  grid.put(x, 0, grapheme, 2, Color::Yellow, Color::Black);
}

TEST(Grid, KeepsWidePairsWhole) {
  struct Case {
    std::string_view name;
    std::function<void(Grid&)> draw;
    std::vector<std::string> expected;  // the cells of row 0
  };
  const std::string sun(wide_sun);
  const std::string book(wide_book);
  const std::string fffd(replacement);
  const std::vector<std::string> blank_row(6, " ");
  const Case cases[] = {
      {"a wide grapheme takes two cells",
       [](Grid& g) {
         put_ascii(g, 0, 0, "ab");
         put_wide(g, 2, wide_sun);
       },
       {"a", "b", sun, "", " ", " "}},
      {"writing the left half blanks the right",
       [](Grid& g) {
         // The pair covers c and d in cells 2 and 3. Writing x over its left half must turn cell 3
         // into a blank: the d is gone, and a right half without its left would break the pairing
         // checked below.
         put_ascii(g, 0, 0, "abcdef");
         put_wide(g, 2, wide_sun);
         put_ascii(g, 2, 0, "x");
       },
       {"a", "b", "x", " ", "e", "f"}},
      {"writing the right half blanks the left",
       [](Grid& g) {
         put_ascii(g, 0, 0, "abcdef");
         put_wide(g, 2, wide_sun);
         put_ascii(g, 3, 0, "x");
       },
       {"a", "b", " ", "x", "e", "f"}},
      {"a wide grapheme over the right half of another",
       [](Grid& g) {
         // The pairs lie in cells 0-1 and 2-3, and the new one takes cells 1-2. It breaks both, so
         // their outer halves, cells 0 and 3, become blanks.
         put_wide(g, 0, wide_sun);
         put_wide(g, 2, wide_sun);
         put_wide(g, 1, wide_book);
       },
       {" ", book, "", " ", " ", " "}},
      {"a wide grapheme at the last column leaves a blank",
       [](Grid& g) {
         // The right half would need column 6, which a grid six cells wide lacks. The f is still
         // overwritten, with a blank instead of half a grapheme.
         put_ascii(g, 0, 0, "abcdef");
         put_wide(g, 5, wide_sun);
       },
       {"a", "b", "c", "d", "e", " "}},
      {"the longest emoji sequence is held whole",
       [](Grid& g) { put_wide(g, 1, kiss_with_skin_tones); },
       {" ", std::string(kiss_with_skin_tones), "", " ", " ", " "}},
      {"a grapheme too long for a cell shows as U+FFFD",
       [](Grid& g) {
         // One byte more than a cell's capacity is the shortest text that has to be replaced.
         g.put(1, 0, std::string(Cell::capacity + 1, 'e'), 1, Color::Yellow, Color::Black);
       },
       {" ", fffd, " ", " ", " ", " "}},
      {"a wide grapheme too long keeps its two cells",
       [](Grid& g) {
         // The replacement takes one cell, but the grapheme was to take two, so cell 2 becomes a
         // blank instead of keeping the c. What is drawn after it therefore stays in its column.
         put_ascii(g, 0, 0, "abcdef");
         put_wide(g, 1, std::string(Cell::capacity + 1, 'e'));
       },
       {"a", fffd, " ", "d", "e", "f"}},
      {"a run of ASCII breaks the pairs across its ends and is cut at the edge",
       [](Grid& g) {
         // The first run covers cells 1 to 3: it cuts the pair at 0-1, blanking cell 0, and
         // replaces the pair at 2-3 entirely. The second has room only for its u in cell 5, which
         // cuts the pair at 4-5 and blanks cell 4.
         put_wide(g, 0, wide_sun);
         put_wide(g, 2, wide_book);
         put_wide(g, 4, wide_sun);
         g.put_ascii(1, 0, "xyz", Color::Yellow, Color::Black);
         g.put_ascii(5, 0, "uvw", Color::Yellow, Color::Black);
       },
       {" ", "x", "y", "z", " ", "u"}},
      {"an empty grapheme is a blank",
       [](Grid& g) {
         put_ascii(g, 0, 0, "abc");
         g.put(1, 0, "", 1, Color::Yellow, Color::Black);
       },
       {"a", " ", "c", " ", " ", " "}},
      {"positions outside are ignored",
       [](Grid& g) {
         // Column 6 and row 2 are the first positions past the 6 by 2 grid, where an off-by-one in
         // the bounds check would show.
         put_ascii(g, 6, 0, "x");
         put_ascii(g, 0, 2, "y");
       },
       blank_row},
      {"a fill clipped to the grid",
       [](Grid& g) {
         put_ascii(g, 0, 0, "abcdef");
         g.fill(4, 0, 100, 100, Color::Red, Color::Blue);
       },
       {"a", "b", "c", "d", " ", " "}},
      {"a fill cutting a wide pair blanks its outer half",
       [](Grid& g) {
         // The fill covers cells 3 and 4, the right half of one pair and the left half of the
         // next. Cells 2 and 5 lie outside it but must lose their halves too.
         put_ascii(g, 0, 0, "ab");
         put_wide(g, 2, wide_sun);
         put_wide(g, 4, wide_book);
         g.fill(3, 0, 2, 1, Color::Red, Color::Blue);
       },
       {"a", "b", " ", " ", " ", " "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid grid(6, 2);
    c.draw(grid);
    EXPECT_EQ(row_cells(grid, 0), c.expected);
    // No case may touch row 1 in a visible way, which catches writes that run past the end of row
    // 0.
    EXPECT_EQ(row_cells(grid, 1), blank_row);
    for (std::uint16_t x = 0; x < grid.width(); ++x) {
      const CellKind kind = grid.at(x, 0).kind;
      // Holds for every case: a cell is a right half exactly when the cell before it is a left
      // half. Column 0 has no cell before it, so it can never be a right half.
      const bool left_before = x > 0 && grid.at(x - 1, 0).kind == CellKind::WideLeft;
      EXPECT_EQ(kind == CellKind::WideRight, left_before) << "cell " << x;
    }
  }
}

TEST(Grid, BlanksLeftByABrokenPairKeepTheirColours) {
  Grid grid(4, 1);
  grid.put(0, 0, wide_sun, 2, Color::Yellow, Color::Black);
  grid.put(0, 0, "x", 1, Color::Cyan, Color::Blue);
  // The x replaced only the left half. The blank in cell 1 keeps the yellow on black of the broken
  // pair and does not take the cyan on blue of the new text.
  const Cell& orphan = grid.at(1, 0);
  EXPECT_EQ(grid.text(orphan), " ");
  EXPECT_EQ(orphan.kind, CellKind::Narrow);
  EXPECT_EQ(orphan.fg, Color::Yellow);
  EXPECT_EQ(orphan.bg, Color::Black);
}

TEST(Grid, FillSetsColoursOverTheRectangleOnly) {
  Grid grid(4, 3);
  // Five rows from row 1 would reach row 5, but the grid ends at row 2, so the fill must be
  // clipped there.
  grid.fill(1, 1, 2, 5, Color::LightMagenta, Color::Black);
  for (std::uint16_t y = 0; y < 3; ++y) {
    for (std::uint16_t x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x <= 2 && y >= 1;
      SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
      EXPECT_EQ(grid.at(x, y).fg, inside ? Color::LightMagenta : Color::Default);
      EXPECT_EQ(grid.at(x, y).bg, inside ? Color::Black : Color::Default);
    }
  }
}

// The sizes a window can have at the edges, down to none at all: every operation on them is
// defined (the sanitizers end the test on any that is not), and a row equals itself.
TEST(Grid, EveryOperationHoldsAtTheEdgeSizes) {
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 24}, std::pair{80, 0},
                                      std::pair{1, 1}, std::pair{65535, 1}, std::pair{1, 65535}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    Grid grid(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    const Grid blank = grid;
    // With a size of 0, subtracting 1 and narrowing would give 65535, so the position falls back
    // to 0. On an empty grid that is still outside, which the calls below must bear.
    const auto last_x = static_cast<std::uint16_t>(width > 0 ? width - 1 : 0);
    const auto last_y = static_cast<std::uint16_t>(height > 0 ? height - 1 : 0);
    grid.fill(0, 0, grid.width(), grid.height(), Color::Yellow, Color::Black);
    grid.fill(last_x, last_y, 5, 5, Color::Cyan, Color::Black);
    grid.put_ascii(0, 0, "text", Color::Yellow, Color::Black);
    grid.put(last_x, last_y, wide_sun, 2, Color::Yellow, Color::Black);
    grid.put(0, last_y, "e\xCC\x81\xCC\x82", 1, Color::Yellow, Color::Black);
    grid.shift_rows(0, last_y, true);
    grid.shift_rows(0, last_y, false);
    for (std::uint16_t y = 0; y < grid.height(); ++y) {
      ASSERT_TRUE(grid.same_row(y, grid, y)) << "row " << y;
      // The first fill coloured every cell, so each row must differ from the untouched copy. Only
      // rows of width 0 have no cells to differ in and are equal. ASSERT ends the test at the
      // first bad row instead of reporting up to 65535 of them.
      ASSERT_EQ(grid.same_row(y, blank, y), width == 0) << "row " << y;
    }
  }
}

// Each cell as everything it holds: its text, kind, width agreement and colours.
std::vector<std::string> row_contents(const Grid& grid, std::uint16_t y) {
  std::vector<std::string> cells;
  for (std::uint16_t x = 0; x < grid.width(); ++x) {
    const Cell& cell = grid.at(x, y);
    cells.push_back(std::string(grid.text(cell)) + " kind " +
                    std::to_string(static_cast<int>(cell.kind)) + " agreement " +
                    std::to_string(static_cast<int>(cell.agreement)) + " colours " +
                    std::to_string(static_cast<int>(cell.fg)) + "/" +
                    std::to_string(static_cast<int>(cell.bg)));
  }
  return cells;
}

// A row that the text is written over: wide pairs at even and odd columns, which the writes
// break, and narrow cells in other colours.
Grid row_written_over(std::uint16_t width) {
  Grid grid(width, 1);
  grid.fill(0, 0, width, 1, Color::Yellow, Color::Black);
  // Steps of three put a narrow cell after each pair: at width 13 the pairs start at 0, 3, 6 and
  // 9. The bound keeps a left half off the last column.
  for (std::uint16_t x = 0; x + 1 < width; x = static_cast<std::uint16_t>(x + 3)) {
    grid.put(x, 0, wide_sun, 2, Color::Yellow, Color::Black);
  }
  return grid;
}

// The shortcuts against the general path they shadow: every script the benchmarks draw,
// written from each of a few start columns over wide pairs and up to the right edge, gives the
// same cells through put_code_points (each run single_code_points finds) and put_ascii as
// through one put per grapheme.
TEST(Grid, TheShortcutsWriteWhatAPutPerGraphemeWrites) {
  constexpr std::uint16_t width = 13;
  constexpr Color fg = Color::Cyan;
  constexpr Color bg = Color::Blue;
  std::array<SingleCodePoint, 4> shapes;
  for (const support::ScriptSample& script : support::script_samples) {
    // The four columns meet the old pairs differently: 0 and 3 start on a left half, 1 on a right
    // half and 2 on a narrow cell.
    for (std::uint16_t start = 0; start < 4; ++start) {
      SCOPED_TRACE(testing::Message() << script.name << ", from column " << start);
      Grid fast = row_written_over(width);
      Grid general = fast;
      std::uint16_t x = start;
      for (std::string_view rest = script.text; !rest.empty() && x < width;) {
        // A run holds at most the four shapes there is space for and no more cells than remain in
        // the row, so a longer text takes several rounds.
        const SingleCodePoints run = single_code_points(rest, false, width - x, shapes);
        if (run.count > 0) {
          const std::uint16_t end =
              fast.put_code_points(x, 0, rest, std::span(shapes).first(run.count), fg, bg);
          for (const SingleCodePoint& shape : std::span(shapes).first(run.count)) {
            general.put(x, 0, rest.substr(0, shape.size), shape.width, fg, bg);
            x = static_cast<std::uint16_t>(x + shape.width);
            rest.remove_prefix(shape.size);
          }
          // put_code_points returns the column after the run, which must be where the widths added
          // one by one lead.
          EXPECT_EQ(end, x);
          continue;
        }
        // The run found nothing it could take, so the segmentation decides. Both grids get the
        // same put, which leaves the shortcuts as the only possible source of a difference.
        const Grapheme grapheme = first_grapheme(rest);
        fast.put(x, 0, grapheme.bytes, grapheme.width, fg, bg);
        general.put(x, 0, grapheme.bytes, grapheme.width, fg, bg);
        // A width of 0 leaves x in place, but the text still gets shorter, so the loop ends. A
        // wide grapheme in the last column takes x past the width, which ends it as well.
        x = static_cast<std::uint16_t>(x + grapheme.width);
        rest.remove_prefix(grapheme.bytes.size());
      }
      EXPECT_EQ(row_contents(fast, 0), row_contents(general, 0));
    }
  }
  for (std::uint16_t start = 0; start < 4; ++start) {
    SCOPED_TRACE(testing::Message() << "ASCII through put_ascii, from column " << start);
    Grid fast = row_written_over(width);
    Grid general = fast;
    // At 22 characters the text is longer than the 13 columns, so each start also tests the cut at
    // the right edge.
    const std::string_view text = "alpha beta wren editor";
    fast.put_ascii(start, 0, text, fg, bg);
    put_ascii(general, start, 0, text, fg, bg);
    EXPECT_EQ(row_contents(fast, 0), row_contents(general, 0));
  }
}

}  // namespace
}  // namespace wrenix::term
