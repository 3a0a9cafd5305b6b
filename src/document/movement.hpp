#pragma once

#include <cstdint>

#include "document/editor_state.hpp"

namespace wrenix::document {

// Arrow keys and Ctrl+Up/Down. They change only scroll_offset, cursor_row and cursor_col,
// never read a line outside `lines`, and do nothing at a boundary.
void move_left(EditorState& state);
void move_right(EditorState& state);
void move_up(EditorState& state);
// `visible_rows` is how many lines the text pane shows.
void move_down(EditorState& state, std::uint64_t visible_rows);
void scroll_up(EditorState& state);
void scroll_down(EditorState& state);

}  // namespace wrenix::document
