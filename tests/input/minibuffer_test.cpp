#include "input/minibuffer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace wrenix::input {
namespace {

using document::EditorState;
using document::Mode;

EditorState with_minibuffer(Mode mode, std::string text, std::uint64_t cursor) {
  EditorState state;
  state.lines = document::Lines({"abc"});
  state.cursor_col = 2;
  state.mode = mode;
  state.minibuffer = std::move(text);
  state.minibuffer_cursor = cursor;
  return state;
}

TEST(Minibuffer, EnteringSetsTheModeAndMovesTheCursorToTheStartKeepingTheText) {
  for (const Mode target : {Mode::Minor, Mode::Major}) {
    EditorState state = with_minibuffer(Mode::Minor, "typed", 5);
    enter_minibuffer(state, target);
    EXPECT_EQ(state.mode, target);
    EXPECT_EQ(state.minibuffer, "typed");
    EXPECT_EQ(state.minibuffer_cursor, 0u);
  }
}

TEST(Minibuffer, InsertPutsOneCharacterAtTheCursorAndMovesPastIt) {
  struct Case {
    std::string_view name;
    std::string text;
    std::uint64_t cursor;
    char32_t c;
    std::string expected;
  };
  const Case cases[] = {
      {"into empty", "", 0, U'a', "a"},
      {"in front", "bc", 0, U'a', "abc"},
      {"between", "ac", 1, U'b', "abc"},
      {"appended", "ab", 2, U'c', "abc"},
      {"two-byte character", "ab", 1, U'\u00e9', "a\u00e9b"},
      {"after a multi-byte character", "\u65e5\u672c", 1, U'x', "\u65e5x\u672c"},
      {"after a four-byte character", "\U0001F600!", 1, U'\u00e9', "\U0001F600\u00e9!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorState state = with_minibuffer(Mode::Major, c.text, c.cursor);
    minibuffer_insert(state, c.c);
    EXPECT_EQ(state.minibuffer, c.expected);
    EXPECT_EQ(state.minibuffer_cursor, c.cursor + 1);
    EXPECT_EQ(state.mode, Mode::Major);
  }
}

TEST(Minibuffer, ACharacterTypedAfterAMultiByteOneLandsBehindIt) {
  EditorState state = with_minibuffer(Mode::Minor, "", 0);
  minibuffer_insert(state, U'\u00e9');
  minibuffer_insert(state, U'b');
  EXPECT_EQ(state.minibuffer, "\u00e9b");
  EXPECT_EQ(state.minibuffer_cursor, 2u);
}

TEST(Minibuffer, ACodeThatIsNoCharacterIsNotInserted) {
  for (const char32_t c : {char32_t{0xD800}, char32_t{0x110000}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EditorState state = with_minibuffer(Mode::Minor, "ab", 1);
    minibuffer_insert(state, c);
    EXPECT_EQ(state.minibuffer, "ab");
    EXPECT_EQ(state.minibuffer_cursor, 1u);
  }
}

TEST(Minibuffer, LeavingReturnsToEditEmptyKeepingTheCursor) {
  EditorState state = with_minibuffer(Mode::Major, "ab", 2);
  leave_minibuffer(state);
  EXPECT_EQ(state.mode, Mode::Edit);
  EXPECT_EQ(state.minibuffer, "");
  EXPECT_EQ(state.minibuffer_cursor, 2u);
}

TEST(Minibuffer, ClearingEmptiesTheTextOnly) {
  EditorState state = with_minibuffer(Mode::Edit, "File saved successfully!", 3);
  clear_minibuffer(state);
  EXPECT_EQ(state.mode, Mode::Edit);
  EXPECT_EQ(state.minibuffer, "");
  EXPECT_EQ(state.minibuffer_cursor, 3u);
  EXPECT_EQ(state.lines, document::Lines({"abc"}));
}

}  // namespace
}  // namespace wrenix::input
