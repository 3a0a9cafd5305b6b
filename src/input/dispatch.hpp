#pragma once

#include "document/editor_state.hpp"
#include "document/screen_layout.hpp"
#include "term/key_event.hpp"

namespace wrenix::input {

// Applies one key press (never Esc: the main loop ends the run on it) to the state,
// according to the key, its Control and Alt modifiers and the current mode.
void dispatch_key(document::EditorState& state, const document::ScreenLayout& layout,
                  const term::KeyEvent& key);

}  // namespace wrenix::input
