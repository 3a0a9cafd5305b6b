#include "input/minibuffer.hpp"

#include <utf8proc.h>

#include <cstddef>

#include "document/utf8.hpp"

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
  const auto code_point = static_cast<utf8proc_int32_t>(c);
  // Not a Unicode scalar value: inserting nothing keeps the cursor counting real characters.
  if (!utf8proc_codepoint_valid(code_point)) {
    return;
  }
  utf8proc_uint8_t encoded[4];
  const auto length = static_cast<std::size_t>(utf8proc_encode_char(code_point, encoded));
  state.minibuffer.insert(document::byte_offset(state.minibuffer, state.minibuffer_cursor),
                          reinterpret_cast<const char*>(encoded), length);
  ++state.minibuffer_cursor;
}

}  // namespace wrenix::input
