#include "input/minibuffer.hpp"

#include <new>
#include <string_view>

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

void report_out_of_memory(document::EditorState& state) noexcept {
  constexpr std::string_view message = "Not enough memory";
  try {
    state.minibuffer = message;
  } catch (const std::bad_alloc&) {
    // Not even the message's few bytes were to be had: at least nothing stale is shown.
    state.minibuffer.clear();
  }
}

}  // namespace wrenix::input
