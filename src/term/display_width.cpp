#include "term/display_width.hpp"

#include <algorithm>

#include <utf8proc.h>

namespace wrenix::term {
namespace {

struct Decoded {
  utf8proc_int32_t code_point = -1;
  std::size_t size = 0;  // 0 when the bytes are not valid UTF-8
};

Decoded decode(std::string_view text) {
  Decoded decoded;
  const utf8proc_ssize_t size =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                       static_cast<utf8proc_ssize_t>(text.size()), &decoded.code_point);
  decoded.size = size > 0 ? static_cast<std::size_t>(size) : 0;
  return decoded;
}

// Controls always stand alone, whatever the segmentation rules say (they join CR LF), so
// that none can hide inside a neighbouring cluster.
bool is_control(utf8proc_int32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f);
}

}  // namespace

Grapheme first_grapheme(std::string_view text) {
  const Decoded first = decode(text);
  if (first.size == 0) {
    return {text.substr(0, 1), GraphemeKind::Invalid, 0};
  }
  if (is_control(first.code_point)) {
    return {text.substr(0, first.size), GraphemeKind::Control, 0};
  }
  int width = utf8proc_charwidth(first.code_point);
  utf8proc_int32_t previous = first.code_point;
  utf8proc_int32_t break_state = 0;
  std::size_t end = first.size;
  while (end < text.size()) {
    const Decoded next = decode(text.substr(end));
    if (next.size == 0 || is_control(next.code_point) ||
        utf8proc_grapheme_break_stateful(previous, next.code_point, &break_state)) {
      break;
    }
    if (width == 0) {
      width = utf8proc_charwidth(next.code_point);
    }
    previous = next.code_point;
    end += next.size;
  }
  return {text.substr(0, end), GraphemeKind::Printable, std::min(width, 2)};
}

}  // namespace wrenix::term
