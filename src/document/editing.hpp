#pragma once

#include "document/change.hpp"
#include "document/editor_state.hpp"

namespace wrenix::document {

// The three edits at the cursor. Without a current line they do nothing, except that a
// typed character or a line break first gives a document without lines its first line; a
// cursor_col past the line's end acts at the end. They never scroll. A line break gives the
// new line the split line's terminator. Out of memory, an edit throws std::bad_alloc and
// leaves the state as it was. Each returns what it changed in the lines.
Change insert_char(EditorState& state, char32_t c);
Change delete_backward(EditorState& state);
Change insert_line_break(EditorState& state);

}  // namespace wrenix::document
