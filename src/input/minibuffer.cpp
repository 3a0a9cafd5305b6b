#include "input/minibuffer.hpp"

namespace wrenix::input {

// Placeholder bodies.
void enter_minibuffer(document::EditorState&, document::Mode) {}
void leave_minibuffer(document::EditorState&) {}
void clear_minibuffer(document::EditorState&) {}
void minibuffer_insert(document::EditorState&, char32_t) {}

}  // namespace wrenix::input
