#pragma once

#include "document/editor_state.hpp"
#include "document/screen_layout.hpp"

namespace wrenix::document {

// Arrow keys and Ctrl+Up/Down. They change only scroll_offset, cursor_row and cursor_col,
// never read a line outside `lines`, and do nothing at a boundary.
void move_left(EditorState& state);
void move_right(EditorState& state);
void move_up(EditorState& state);
void move_down(EditorState& state, const ScreenLayout& layout);
void scroll_up(EditorState& state);
void scroll_down(EditorState& state);

// Rows of document text the pane shows: its height less the two border rows, or 0.
std::uint64_t visible_rows(const ScreenLayout& layout);

}  // namespace wrenix::document
