#pragma once

#include "document/editor_state.hpp"

namespace wrenix::document {

// The three edits at the cursor. Without a current line they do nothing; a cursor_col past
// the line's end acts at the end. They never scroll.
void insert_char(EditorState& state, char32_t c);
void delete_backward(EditorState& state);
void insert_line_break(EditorState& state);

}  // namespace wrenix::document
