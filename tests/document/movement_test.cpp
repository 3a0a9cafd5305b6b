/*
 * Drives the cursor and view moves of the editor state from tables of before and after positions.
 * The table rows go through check, which builds a fresh state, applies one move, then compares the
 * position and the line texts. cursor_row counts from the top of the view, so the document line
 * under the cursor is scroll_offset plus cursor_row. Columns count characters, not bytes. Many
 * rows start past the end of a line or of the document, because the moves must cope with such
 * positions.
 */
#include "document/movement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "document/state_fixture.hpp"

namespace wrenix::document {
namespace {

// 10 lines shown, more than any document below unless a row says otherwise.
constexpr std::uint64_t tall_view = 10;

struct Case {
  std::string_view name;
  std::vector<std::string> lines;
  Position before;
  Position after;
  // Only the move_down table hands this on to the function under test; the other lambdas drop it.
  std::uint64_t visible_rows = tall_view;
};

// The moves take different arguments, so each test wraps its own in a lambda of one common shape.
template <typename Move>
void check(const Case& c, Move move) {
  // Puts the row's name into the failures reported below, since all rows share the same two
  // checks.
  SCOPED_TRACE(c.name);
  EditorState state = make_state(c.lines, c.before);
  move(state, c.visible_rows);
  EXPECT_EQ(position_of(state), c.after);
  // A move may read a line past the end as empty, but must not add that line or alter the text.
  EXPECT_EQ(texts_of(state.lines), c.lines);
}

// é, € and 😀 take 2, 3 and 4 bytes: three characters in nine bytes.
const std::string wide = "\u00e9\u20ac\U0001F600";
const std::vector<std::string> seven = {"l0", "l1", "l2", "l3", "l4", "l5", "l6"};

// At column 0 the cursor takes the length of the line above as its column: {0, 1, 0} under "abc"
// becomes {0, 0, 3}. On row 0 nothing moves, even at offset 5 where lines lie above the view.
TEST(MoveLeft, StepsBackOrWrapsToTheEndOfTheLineAbove) {
  const Case cases[] = {
      {"within a line", {"abc"}, {0, 0, 2}, {0, 0, 1}},
      {"a column past the end just decreases", {"ab"}, {0, 0, 7}, {0, 0, 6}},
      {"column 0 of a lower row wraps", {"abc", "de"}, {0, 1, 0}, {0, 0, 3}},
      {"the wrap counts characters", {wide, "x"}, {0, 1, 0}, {0, 0, 3}},
      {"the wrap below a scrolled view", {"x", "abc", "de"}, {1, 1, 0}, {1, 0, 3}},
      {"column 0 of the first visible row does not scroll", seven, {5, 0, 0}, {5, 0, 0}},
      {"the start of the document", {"abc"}, {0, 0, 0}, {0, 0, 0}},
      {"an empty document", {}, {0, 0, 0}, {0, 0, 0}},
      {"wrapping onto a row past the end reads an empty line", {"abc", "de"}, {0, 3, 0}, {0, 2, 0}},
      {"wrapping from past the end onto the last line", {"abc", "de"}, {0, 2, 0}, {0, 1, 2}},
      {"a view scrolled past the end", {"a", "b"}, {2, 3, 0}, {2, 2, 0}},
  };
  for (const Case& c : cases) {
    check(c, [](EditorState& state, std::uint64_t) { move_left(state); });
  }
}

// The column is compared with the line's length in characters. At 3 or 9 on "abc" the cursor goes
// to column 0 of the next line; on the last line it stays put, even at column 5 of "ab".
TEST(MoveRight, StepsOnOrWrapsToTheStartOfTheNextLine) {
  const Case cases[] = {
      {"within a line", {"abc"}, {0, 0, 1}, {0, 0, 2}},
      {"one multi-byte character per step", {wide}, {0, 0, 2}, {0, 0, 3}},
      {"the end of a line wraps", {"abc", "de"}, {0, 0, 3}, {0, 1, 0}},
      {"the end of a multi-byte line wraps", {wide, "x"}, {0, 0, 3}, {0, 1, 0}},
      {"a column past the end counts as the end", {"abc", "de"}, {0, 0, 9}, {0, 1, 0}},
      {"the end of the last line", {"abc", "de"}, {0, 1, 2}, {0, 1, 2}},
      {"past the end of the last line", {"ab"}, {0, 0, 5}, {0, 0, 5}},
      {"the wrap below a scrolled view", {"a", "bc", "d"}, {1, 0, 2}, {1, 1, 0}},
      {"the last visible row wraps below the view", {"a", "bc", "d"}, {0, 1, 2}, {0, 2, 0}, 2},
      {"an empty document", {}, {0, 0, 0}, {0, 0, 0}},
      {"no current line", {"a", "b"}, {2, 0, 0}, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    // move_right knows no view height, so a wrap raises cursor_row alone and can leave the cursor
    // below the view.
    check(c, [](EditorState& state, std::uint64_t) { move_right(state); });
  }
}

// Moving to another row cuts the column to that line's length: 9 above "abc" becomes 3. Scrolling
// from row 0 leaves it alone: {5, 0, 9} becomes {4, 0, 9} although "l4" has two characters.
TEST(MoveUp, MovesARowUpOrScrollsTheViewFromTheFirstRow) {
  const Case cases[] = {
      {"keeps a column that fits", {"abcdef", "xyz"}, {0, 1, 2}, {0, 0, 2}},
      {"shortens a column to the line above", {"abc", "abcdefghij"}, {0, 1, 9}, {0, 0, 3}},
      {"shortens to a length in characters", {wide, "abcdef"}, {0, 1, 5}, {0, 0, 3}},
      {"a lower row below a scrolled view", seven, {2, 3, 1}, {2, 2, 1}},
      {"the first visible row scrolls, column unfitted", seven, {5, 0, 9}, {4, 0, 9}},
      {"the first line of the document", {"abc"}, {0, 0, 2}, {0, 0, 2}},
      {"an empty document", {}, {0, 0, 0}, {0, 0, 0}},
      {"onto a row past the end reads an empty line", {"abc", "de"}, {0, 3, 4}, {0, 2, 0}},
      {"from past the end onto the last line", {"abc", "de"}, {0, 2, 5}, {0, 1, 2}},
      {"a view scrolled past the end", {"abc", "de"}, {2, 2, 5}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    check(c, [](EditorState& state, std::uint64_t) { move_up(state); });
  }
}

// From the last visible row or below it, the view scrolls while scroll_offset + visible_rows is
// less than the line count. With three lines and two rows, offset 1 gives 3 and stays; with no
// rows, offset 2 still scrolls to 3 and stops there.
TEST(MoveDown, MovesARowDownOrScrollsTheViewFromTheLastRow) {
  const Case cases[] = {
      {"keeps a column that fits", {"abc", "defgh"}, {0, 0, 2}, {0, 1, 2}},
      {"shortens a column to the line below", {"abcdefghij", "abc"}, {0, 0, 9}, {0, 1, 3}},
      {"shortens to a length in characters", {"abcdef", wide}, {0, 0, 5}, {0, 1, 3}},
      {"the last document line inside the view", {"a", "b"}, {0, 1, 0}, {0, 1, 0}},
      {"the last visible row scrolls, row and column kept", seven, {0, 1, 7}, {1, 1, 7}, 2},
      {"the last visible row with no line below", {"a", "b", "c"}, {1, 1, 0}, {1, 1, 0}, 2},
      {"below the view scrolls while a line lies below it", seven, {0, 3, 0}, {1, 3, 0}, 2},
      {"below the view with the last line shown", {"a", "b", "c", "d"}, {2, 3, 0}, {2, 3, 0}, 2},
      {"past the end inside a tall view", {"a"}, {0, 3, 0}, {0, 3, 0}},
      {"an empty document", {}, {0, 0, 0}, {0, 0, 0}},
      {"an empty document with no visible rows", {}, {0, 0, 0}, {0, 0, 0}, 0},
      {"no visible rows: scrolls", {"a", "b", "c"}, {0, 0, 0}, {1, 0, 0}, 0},
      {"no visible rows: scrolls to the end", {"a", "b", "c"}, {2, 0, 0}, {3, 0, 0}, 0},
      {"no visible rows: stops past the end", {"a", "b", "c"}, {3, 0, 0}, {3, 0, 0}, 0},
      {"one visible row: scrolls", {"a", "b", "c"}, {0, 0, 1}, {1, 0, 1}, 1},
      {"one visible row: stops at the last line", {"a", "b", "c"}, {2, 0, 0}, {2, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    check(c, [](EditorState& state, std::uint64_t rows) { move_down(state, rows); });
  }
}

TEST(MoveUpAndDown, RememberNoColumn) {
  // The third line has room for column 9, so ending at 3 shows that the earlier column was
  // forgotten, not cut.
  EditorState state = make_state({"abc", "abcdefghij", std::string(20, 'x')}, {0, 1, 9});
  move_up(state);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(position_of(state), (Position{0, 0, 3}));
  move_down(state, tall_view);
  move_down(state, tall_view);
  EXPECT_EQ(position_of(state), (Position{0, 2, 3}));
}

TEST(ScrollUp, MovesTheViewAloneAndStopsAtTheTop) {
  const Case cases[] = {
      {"scrolls", seven, {5, 2, 3}, {4, 2, 3}},
      {"at the top", seven, {0, 2, 3}, {0, 2, 3}},
      {"an empty document", {}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    check(c, [](EditorState& state, std::uint64_t) { scroll_up(state); });
  }
}

// The offset stops at the line count minus one, here 2 for three lines. An empty document needs
// its own row, since 0 - 1 would wrap round in an unsigned offset.
TEST(ScrollDown, MovesTheViewAloneUntilTheLastLineIsAtTheTop) {
  const Case cases[] = {
      {"scrolls", {"a", "b", "c"}, {0, 1, 2}, {1, 1, 2}},
      {"the last line at the top", {"a", "b", "c"}, {2, 0, 0}, {2, 0, 0}},
      {"the cursor may come to stand past the end", {"a", "b", "c"}, {1, 5, 4}, {2, 5, 4}},
      {"a one-line document", {"a"}, {0, 0, 0}, {0, 0, 0}},
      {"an empty document", {}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    check(c, [](EditorState& state, std::uint64_t) { scroll_down(state); });
  }
}

}  // namespace
}  // namespace wrenix::document
