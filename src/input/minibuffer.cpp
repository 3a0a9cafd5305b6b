#include "input/minibuffer.hpp"

#include <utf8proc.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenix::input {

namespace {

// Byte offset of the character at `index` in valid UTF-8, or the text's size past its end.
std::size_t byte_offset(std::string_view text, std::uint64_t index) {
  std::size_t offset = 0;
  for (; offset < text.size(); ++offset) {
    const bool starts_character = (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
    if (starts_character && index-- == 0) {
      break;
    }
  }
  return offset;
}

}  // namespace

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
  utf8proc_uint8_t encoded[4];
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), encoded);
  // Not a Unicode scalar value: inserting nothing keeps the cursor counting real characters.
  if (length == 0 || !utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c))) {
    return;
  }
  state.minibuffer.insert(byte_offset(state.minibuffer, state.minibuffer_cursor),
                          reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
  ++state.minibuffer_cursor;
}

}  // namespace wrenix::input
