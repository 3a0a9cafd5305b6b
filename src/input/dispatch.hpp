#pragma once

#include <cstdint>

#include "document/change.hpp"
#include "document/editor_state.hpp"
#include "term/key_event.hpp"

namespace wrenix::input {

// What a key asks of the turn besides its change to the state.
enum class Effect : std::uint8_t {
  None,
  Save,  // Ctrl+S in Minor: the turn saves the document
};

// What a key did: what the turn must do besides, and what it changed in the lines.
struct KeyOutcome {
  Effect effect = Effect::None;
  document::Change change;
};

// Applies one key press (never Esc: the main loop ends the run on it) to the state,
// according to the key, its Control and Alt modifiers and the current mode. `visible_rows`
// is how many lines of the document the text pane shows.
KeyOutcome dispatch_key(document::EditorState& state, std::uint64_t visible_rows,
                        const term::KeyEvent& key);

}  // namespace wrenix::input
