/*
 * Applies one minibuffer operation at a time to a fresh editor state and compares the result with
 * a table. Each row gives the mode, text and cursor before and after; the document's line and
 * column are set to fixed values that must survive. The rows cover entering, typing, leaving and
 * clearing, with characters of one to four bytes and codes that are no characters.
 */
#include "input/minibuffer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace wrenix::input {
namespace {

using document::EditorState;
using document::Mode;

struct Minibuffer {
  Mode mode;
  std::string text;
  // Counts characters, not bytes: behind one three-byte character the cursor is 1, and an insert
  // there moves it to 2.
  std::uint64_t cursor;
};

TEST(Minibuffer, EachOperationChangesTheModeTextAndCursorAndNothingElse) {
  using Operation = std::function<void(EditorState&)>;
  // The character is captured by value, since the returned operation runs long after this call has
  // ended.
  const auto insert = [](char32_t c) {
    return [c](EditorState& state) { minibuffer_insert(state, c); };
  };
  // Entering sets the cursor to 0 but keeps the text, while leaving and clearing empty the text
  // but keep the cursor. After either, the cursor can therefore stand past the end of the text, as
  // 2 does in "", until the minibuffer is entered again.
  const struct Case {
    std::string_view name;
    Operation operation;
    Minibuffer before;
    Minibuffer after;
  } cases[] = {
      {"entering Minor moves the cursor to the front and keeps the text",
       [](EditorState& state) { enter_minibuffer(state, Mode::Minor); },
       {Mode::Minor, "typed", 5},
       {Mode::Minor, "typed", 0}},
      {"entering Major likewise",
       [](EditorState& state) { enter_minibuffer(state, Mode::Major); },
       {Mode::Minor, "typed", 5},
       {Mode::Major, "typed", 0}},
      {"insert into empty", insert(U'a'), {Mode::Major, "", 0}, {Mode::Major, "a", 1}},
      {"insert in front", insert(U'a'), {Mode::Major, "bc", 0}, {Mode::Major, "abc", 1}},
      {"insert between", insert(U'b'), {Mode::Major, "ac", 1}, {Mode::Major, "abc", 2}},
      {"insert appended", insert(U'c'), {Mode::Major, "ab", 2}, {Mode::Major, "abc", 3}},
      {"insert a two-byte character",
       insert(U'\u00e9'),
       {Mode::Major, "ab", 1},
       {Mode::Major, "a\u00e9b", 2}},
      {"insert after a multi-byte character",
       insert(U'x'),
       {Mode::Major, "\u65e5\u672c", 1},
       {Mode::Major, "\u65e5x\u672c", 2}},
      {"insert after a four-byte character",
       insert(U'\u00e9'),
       {Mode::Major, "\U0001F600!", 1},
       {Mode::Major, "\U0001F600\u00e9!", 2}},
      {"a character typed after a multi-byte one lands behind it",
       [](EditorState& state) {
         minibuffer_insert(state, U'\u00e9');
         // Relies on the cursor the first insert left: 1 behind the two-byte character, then 2.
         // Advancing by bytes would end at 3.
         minibuffer_insert(state, U'b');
       },
       {Mode::Minor, "", 0},
       {Mode::Minor, "\u00e9b", 2}},
      {"a surrogate is not inserted",
       insert(0xD800),
       {Mode::Minor, "ab", 1},
       {Mode::Minor, "ab", 1}},
      {"a code past U+10FFFF is not inserted",
       insert(0x110000),
       {Mode::Minor, "ab", 1},
       {Mode::Minor, "ab", 1}},
      {"leaving returns to Edit, empty, keeping the cursor",
       leave_minibuffer,
       {Mode::Major, "ab", 2},
       {Mode::Edit, "", 2}},
      {"clearing empties the text only",
       clear_minibuffer,
       {Mode::Edit, "File saved successfully!", 3},
       {Mode::Edit, "", 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorState state;
    // Values that differ from an empty document and a zero column, so that an operation resetting
    // either of them would show in the checks below.
    state.lines = document::Lines({"abc"});
    state.cursor_col = 2;
    state.mode = c.before.mode;
    state.minibuffer = c.before.text;
    state.minibuffer_cursor = c.before.cursor;
    c.operation(state);
    EXPECT_EQ(state.mode, c.after.mode);
    EXPECT_EQ(state.minibuffer, c.after.text);
    EXPECT_EQ(state.minibuffer_cursor, c.after.cursor);
    EXPECT_EQ(state.lines, document::Lines({"abc"}));
    EXPECT_EQ(state.cursor_col, 2u);
  }
}

}  // namespace
}  // namespace wrenix::input
