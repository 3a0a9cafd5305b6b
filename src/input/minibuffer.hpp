#pragma once

#include "document/editor_state.hpp"

namespace wrenix::input {

void enter_minibuffer(document::EditorState& state, document::Mode target);
void leave_minibuffer(document::EditorState& state);
void clear_minibuffer(document::EditorState& state);
void minibuffer_insert(document::EditorState& state, char32_t c);
// "Not enough memory", for a key whose work could not have the memory it needed.
void report_out_of_memory(document::EditorState& state) noexcept;

}  // namespace wrenix::input
