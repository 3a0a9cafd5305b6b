#pragma once

#include "document/editor_state.hpp"
#include "screen/layout.hpp"
#include "term/cursor_position.hpp"

namespace wrenix::screen {

// Where the terminal cursor goes: at the text cursor in Edit mode, in the minibuffer in the
// other two. Values beyond 65535 saturate; a position past the screen stops at its last
// column or row.
term::CursorPosition cursor_position(const document::EditorState& state,
                                     const ScreenLayout& layout);

}  // namespace wrenix::screen
