/*
 * Runs typing, Backspace and Enter on an EditorState and compares the resulting lines and cursor
 * with written-out results. The three table tests go through check, which builds a state, applies
 * one edit and compares; another test sets Enter against Backspace as its inverse. The last test
 * works on loaded text instead, since it also needs terminators, the saved size and lines held in
 * pieces. It refuses the edit's allocations one after another and expects an edit to happen whole
 * or not at all.
 */
#include "document/editing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "document/state_fixture.hpp"
#include "support/failing_allocation.hpp"
#include "support/loaded_document.hpp"

namespace wrenix::document {
namespace {

struct Case {
  std::string_view name;
  std::vector<std::string> lines;
  Position before;
  std::vector<std::string> lines_after;
  Position after;
};

// Takes the edit as a callable so one helper serves edits with and without an argument. The
// position is compared as a whole, so an edit that moved the scroll offset would fail too.
template <typename Edit>
void check(const Case& c, Edit edit) {
  SCOPED_TRACE(c.name);
  EditorState state = make_state(c.lines, c.before);
  edit(state);
  EXPECT_EQ(texts_of(state.lines), c.lines_after);
  EXPECT_EQ(position_of(state), c.after);
}

// é, € and 😀 take 2, 3 and 4 bytes.
const std::string e_acute = "\u00e9";
const std::string euro = "\u20ac";
const std::string smiley = "\U0001F600";
// Three columns over nine bytes, so mixing up columns and byte offsets shows: column 2 is byte 5,
// after the 2 and 3 bytes of the first two characters.
const std::string wide = e_acute + euro + smiley;

// A column past the end counts as the end: {0, 0, 7} on "ab" inserts at column 2 and leaves the
// cursor at 3, not 8. Characters that are refused, such as a surrogate or a line feed, must leave
// the cursor where it was as well as the text.
TEST(InsertChar, InsertsOneCharacterAtTheCursor) {
  struct CharCase {
    Case edit;
    char32_t c;
  };
  const CharCase cases[] = {
      {{"at the end appends", {"ab"}, {0, 0, 2}, {"abc"}, {0, 0, 3}}, U'c'},
      {{"at column 0 goes first", {"ab"}, {0, 0, 0}, {"xab"}, {0, 0, 1}}, U'x'},
      {{"in the middle", {"ab"}, {0, 0, 1}, {"axb"}, {0, 0, 2}}, U'x'},
      {{"a 2-byte character is one column", {"ab"}, {0, 0, 1}, {"a" + e_acute + "b"}, {0, 0, 2}},
       U'\u00e9'},
      {{"a 4-byte character at the end", {e_acute + euro}, {0, 0, 2}, {wide}, {0, 0, 3}},
       U'\U0001F600'},
      {{"between multi-byte characters",
        {wide},
        {0, 0, 1},
        {e_acute + "x" + euro + smiley},
        {0, 0, 2}},
       U'x'},
      {{"a column past the end appends", {"ab", "cd"}, {0, 0, 7}, {"abx", "cd"}, {0, 0, 3}}, U'x'},
      {{"a column past the end of an empty line", {""}, {0, 0, 4}, {"x"}, {0, 0, 1}}, U'x'},
      {{"below a scrolled view", {"a", "b", "c"}, {1, 1, 0}, {"a", "b", "xc"}, {1, 1, 1}}, U'x'},
      {{"an empty document gets its first line", {}, {0, 0, 0}, {"x"}, {0, 0, 1}}, U'x'},
      {{"no current line", {"a"}, {1, 0, 0}, {"a"}, {1, 0, 0}}, U'x'},
      {{"a surrogate is no character", {"ab"}, {0, 0, 1}, {"ab"}, {0, 0, 1}}, char32_t{0xD800}},
      {{"past U+10FFFF is no character", {"ab"}, {0, 0, 1}, {"ab"}, {0, 0, 1}}, char32_t{0x110000}},
      {{"a line feed would split the entry", {"ab"}, {0, 0, 1}, {"ab"}, {0, 0, 1}}, U'\n'},
  };
  for (const CharCase& c : cases) {
    check(c.edit, [&c](EditorState& state) { insert_char(state, c.c); });
  }
}

// Column 0 is what selects a join, and the stored column decides that before it is cut to the
// line's length. So column 3 on an empty line just returns to column 0, and a second Backspace
// would be needed to join. A join puts the cursor at the upper line's old length in characters: 3
// for the nine-byte line. On the first visible row nothing is joined, even with a line above the
// view.
TEST(DeleteBackward, RemovesTheCharacterBeforeTheCursorOrJoinsLines) {
  const Case cases[] = {
      {"in the middle", {"abc"}, {0, 0, 2}, {"ac"}, {0, 0, 1}},
      {"at the end", {"abc"}, {0, 0, 3}, {"ab"}, {0, 0, 2}},
      {"a 4-byte character whole", {wide}, {0, 0, 3}, {e_acute + euro}, {0, 0, 2}},
      {"a 3-byte character whole", {wide}, {0, 0, 2}, {e_acute + smiley}, {0, 0, 1}},
      {"a 2-byte character whole", {wide}, {0, 0, 1}, {euro + smiley}, {0, 0, 0}},
      {"a column past the end removes the last character",
       {"abc", "de"},
       {0, 0, 9},
       {"ab", "de"},
       {0, 0, 2}},
      {"a column past the end of a multi-byte line", {"a" + smiley}, {0, 0, 5}, {"a"}, {0, 0, 1}},
      {"a column past the end of an empty line only comes back",
       {"ab", ""},
       {0, 1, 3},
       {"ab", ""},
       {0, 1, 0}},
      {"column 0 removes an empty line", {"abc", "", "x"}, {0, 1, 0}, {"abc", "x"}, {0, 0, 3}},
      {"column 0 joins onto the line above", {"ab", "cd"}, {0, 1, 0}, {"abcd"}, {0, 0, 2}},
      {"the seam counts characters", {wide, "x"}, {0, 1, 0}, {wide + "x"}, {0, 0, 3}},
      {"a join below a scrolled view", {"a", "bc", "d"}, {1, 1, 0}, {"a", "bcd"}, {1, 0, 2}},
      {"the first visible row never joins upwards", {"a", "b"}, {1, 0, 0}, {"a", "b"}, {1, 0, 0}},
      {"the start of the document", {"ab"}, {0, 0, 0}, {"ab"}, {0, 0, 0}},
      {"an empty document", {}, {0, 0, 0}, {}, {0, 0, 0}},
      {"no current line", {"a", "b"}, {1, 1, 3}, {"a", "b"}, {1, 1, 3}},
  };
  for (const Case& c : cases) {
    check(c, [](EditorState& state) { delete_backward(state); });
  }
}

// The cursor goes to column 0 one row further down and the scroll offset stays. An empty document
// ends with two empty lines, because its first line is created before the split.
TEST(InsertLineBreak, MovesTheTailToANewLineBelow) {
  const Case cases[] = {
      {"in the middle", {"abcd"}, {0, 0, 2}, {"ab", "cd"}, {0, 1, 0}},
      {"at column 0", {"ab"}, {0, 0, 0}, {"", "ab"}, {0, 1, 0}},
      {"at the end", {"ab", "z"}, {0, 0, 2}, {"ab", "", "z"}, {0, 1, 0}},
      {"a column past the end splits at the end",
       {"ab", "z"},
       {0, 0, 9},
       {"ab", "", "z"},
       {0, 1, 0}},
      {"between multi-byte characters", {wide}, {0, 0, 2}, {e_acute + euro, smiley}, {0, 1, 0}},
      {"below a scrolled view", {"a", "bc", "d"}, {1, 0, 1}, {"a", "b", "c", "d"}, {1, 1, 0}},
      {"an empty document gets its first line, then splits it", {}, {0, 0, 0}, {"", ""}, {0, 1, 0}},
      {"no current line", {"a"}, {0, 1, 0}, {"a"}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    check(c, [](EditorState& state) { insert_line_break(state); });
  }
}

TEST(InsertLineBreak, IsUndoneByDeleteBackwardAtEveryColumn) {
  const std::string line = "h" + euro + "ll" + smiley;
  // The line has five characters, so column 5 is its end and both empty halves are covered. It
  // stands at row 1 below the view's top after Enter, which lets Backspace join it back.
  for (std::uint64_t col = 0; col <= 5; ++col) {
    SCOPED_TRACE(col);
    EditorState state = make_state({"above", line, "below"}, {1, 0, col});
    insert_line_break(state);
    delete_backward(state);
    EXPECT_EQ(texts_of(state.lines), (std::vector<std::string>{"above", line, "below"}));
    EXPECT_EQ(position_of(state), (Position{1, 0, col}));
  }
}

// Every allocation an edit makes is refused in turn: each refusal leaves the lines, the cursor
// and the mark as they were, and the same edit then, with memory, does what it does on a state
// that never ran short.
TEST(EditingOutOfMemory, AnEditThatCannotHaveItsMemoryLeavesTheStateAsItWas) {
  // Longer than a string holds without memory of its own; CRLF, so terminators are checked.
  const std::string text =
      "the first line, longer than a short string\r\n"
      "the second line, longer than a short string\r\n"
      "the third line, longer than a short string\n";
  // A line long enough to be held in pieces, between short ones.
  const std::string long_text = "the line above, longer than a short string\r\n" +
                                std::string(Lines::long_line_bytes + 100, 'x') + "\r\nbelow\n";
  // The long line is ASCII, so its byte count is also its last column, and long_end - 5 leaves a
  // tail of five characters for the new line.
  const std::uint64_t long_end = Lines::long_line_bytes + 100;
  struct OutOfMemoryCase {
    std::string_view name;
    std::string_view text;
    std::vector<std::size_t> own;  // lines made the editor's own first, with no room to spare
    Position at;
    std::function<void(EditorState&)> edit;
  };
  const auto type = [](EditorState& state) { insert_char(state, U'\u20ac'); };
  const auto enter = [](EditorState& state) { insert_line_break(state); };
  const auto backspace = [](EditorState& state) { delete_backward(state); };
  const OutOfMemoryCase cases[] = {
      {"typing into a line of the file's text", text, {}, {0, 1, 5}, type},
      {"typing into a line of its own", text, {1}, {0, 1, 5}, type},
      {"typing into an empty document", "", {}, {0, 0, 0}, type},
      {"Backspace in a line of the file's text", text, {}, {0, 1, 5}, backspace},
      {"Enter in a line of the file's text", text, {}, {0, 1, 5}, enter},
      {"Enter in a line of its own", text, {1}, {0, 1, 5}, enter},
      {"Enter in the last line", text, {}, {0, 2, 5}, enter},
      {"Enter in an empty document", "", {}, {0, 0, 0}, enter},
      {"a join of lines of the file's text", text, {}, {0, 2, 0}, backspace},
      {"a join of lines of its own", text, {1, 2}, {0, 2, 0}, backspace},
      {"a join below a scrolled view", text, {}, {1, 1, 0}, backspace},
      {"typing into a long line", long_text, {}, {0, 1, 5}, type},
      {"typing into a long line of its own", long_text, {1}, {0, 1, 5}, type},
      {"Backspace in a long line", long_text, {}, {0, 1, 5}, backspace},
      {"Enter in a long line, a long tail", long_text, {}, {0, 1, 5}, enter},
      {"Enter in a long line, a short tail", long_text, {}, {0, 1, long_end - 5}, enter},
      {"a join of a long line with the one above", long_text, {}, {0, 1, 0}, backspace},
      {"a join of a short line below a long one", long_text, {}, {0, 2, 0}, backspace},
  };
  for (const OutOfMemoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds the state afresh for each attempt, since an edit changes it and a later refusal must
    // meet the same starting point.
    const auto start = [&c] {
      EditorState state;
      state.lines = support::loaded_lines(c.text);
      for (const std::size_t i : c.own) {
        // Gives up spare capacity, so that a growing line has to ask for memory instead of fitting
        // in the room it already had.
        state.lines.edit(i).shrink_to_fit();
      }
      state.scroll_offset = c.at.scroll_offset;
      state.cursor_row = c.at.cursor_row;
      state.cursor_col = c.at.cursor_col;
      return state;
    };
    // The result with memory available, against which the retries below are compared.
    EditorState edited = start();
    c.edit(edited);
    // Has no bound of its own: it ends at the first nth that the edit's allocations do not reach.
    // An edit making three is refused at 0, 1 and 2, then completes at 3 and breaks out.
    for (std::size_t nth = 0;; ++nth) {
      SCOPED_TRACE("refused allocation " + std::to_string(nth));
      EditorState state = start();
      bool threw = false;
      bool refused = false;
      {
        // Lives in a block of its own so that refusals are over before the checks, which allocate
        // too. Whether one took place has to be read before the block ends.
        const support::FailingAllocation failing(nth);
        try {
          c.edit(state);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        refused = failing.refused();
      }
      // A refusal has to come out as std::bad_alloc: swallowing it fails here, and so does
      // throwing when nothing was refused.
      EXPECT_EQ(threw, refused);
      // An edit that got all its memory ends the loop. Ending at 0 would mean nothing was ever
      // refused and the case tested nothing.
      if (!refused) {
        EXPECT_GT(nth, 0U) << "the edit needed no memory at all";
        break;
      }
      const EditorState untouched = start();
      EXPECT_TRUE(state.lines == untouched.lines);
      EXPECT_EQ(state.lines.saved_size(), untouched.lines.saved_size());
      EXPECT_EQ(position_of(state), position_of(untouched));
      EXPECT_FALSE(state.modified);
      // Repeats the edit on the very state that was refused, not a new one, so damage the
      // comparisons above cannot see would still show in the result.
      c.edit(state);
      EXPECT_TRUE(state.lines == edited.lines);
      EXPECT_EQ(texts_of(state.lines), texts_of(edited.lines));
      EXPECT_EQ(position_of(state), position_of(edited));
    }
  }
}

}  // namespace
}  // namespace wrenix::document
