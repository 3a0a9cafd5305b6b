#include "input/minibuffer.hpp"

#include "utf8/code_point.hpp"
#include "utf8/columns.hpp"

namespace wrenix::input {

void enter_minibuffer(document::EditorState& state, document::Mode target) {
  state.mode = target;
  state.minibuffer_cursor = 0;
}

void leave_minibuffer(document::EditorState& state) {
  state.mode = document::Mode::Edit;
  state.minibuffer.clear();
}

void clear_minibuffer(document::EditorState& state) {
  state.minibuffer.clear();
}

void minibuffer_insert(document::EditorState& state, char32_t c) {
  // Not a Unicode scalar value: inserting nothing keeps the cursor counting real characters.
  if (!utf8::is_scalar_value(c)) {
    return;
  }
  utf8::insert_code_point(state.minibuffer, state.minibuffer_cursor, c);
  ++state.minibuffer_cursor;
}

}  // namespace wrenix::input
