/*
 * Runs one editing operation on a fresh state and checks whether the modified mark follows what
 * happened to the lines. Operations that find nothing to do, such as Backspace at the very start,
 * must leave the mark clear. These cases rely on make_state handing out a state with the mark not
 * yet set.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "document/editing.hpp"
#include "document/state_fixture.hpp"

namespace wrenix::document {
namespace {

TEST(ModifiedMark, IsSetExactlyWhenTheLinesChange) {
  // A line feed given to insert_char is refused, so nothing changes, whereas insert_line_break
  // splits the line. In a document without lines, typing and Enter both count as changes, but
  // Backspace does not.
  const struct {
    std::string_view name;
    std::vector<std::string> lines;
    Position at;
    std::function<void(EditorState&)> edit;
    bool modified;
  } cases[] = {
      {"a typed character", {"ab"}, {0, 0, 1}, [](EditorState& s) { insert_char(s, U'x'); }, true},
      {"a character that cannot stand in a line",
       {"ab"},
       {0, 0, 0},
       [](EditorState& s) { insert_char(s, U'\n'); },
       false},
      {"a deleted character", {"ab"}, {0, 0, 1}, [](EditorState& s) { delete_backward(s); }, true},
      {"a join", {"a", "b"}, {0, 1, 0}, [](EditorState& s) { delete_backward(s); }, true},
      {"Backspace at the document's start",
       {"ab"},
       {0, 0, 0},
       [](EditorState& s) { delete_backward(s); },
       false},
      {"Backspace past the end of an empty line",
       {""},
       {0, 0, 4},
       [](EditorState& s) { delete_backward(s); },
       false},
      {"Backspace without a line",
       {},
       {0, 0, 0},
       [](EditorState& s) { delete_backward(s); },
       false},
      {"a split", {"ab"}, {0, 0, 1}, [](EditorState& s) { insert_line_break(s); }, true},
      {"a character typed into a document without lines",
       {},
       {0, 0, 0},
       [](EditorState& s) { insert_char(s, U'x'); },
       true},
      {"Enter in a document without lines",
       {},
       {0, 0, 0},
       [](EditorState& s) { insert_line_break(s); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so a mark set by one edit cannot leak into the next.
    EditorState state = make_state(c.lines, c.at);
    c.edit(state);
    EXPECT_EQ(state.modified, c.modified);
  }
}

}  // namespace
}  // namespace wrenix::document
