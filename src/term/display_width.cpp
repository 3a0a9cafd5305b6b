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
  const utf8proc_property_t* property = utf8proc_get_property(first.code_point);
  int width = property->charwidth;
  // Only a Prepend joins what follows it, and nothing that joins what precedes it is ASCII
  // (marks, joiners, selectors, pictographs), so an ASCII byte next ends most clusters.
  if (first.size < text.size() && static_cast<unsigned char>(text[first.size]) < 0x80 &&
      property->boundclass != UTF8PROC_BOUNDCLASS_PREPEND) {
    return {text.substr(0, first.size), GraphemeKind::Printable, std::min(width, 2)};
  }
  utf8proc_int32_t previous = first.code_point;
  int previous_class = property->boundclass;
  utf8proc_int32_t break_state = 0;
  std::size_t end = first.size;
  while (end < text.size()) {
    const Decoded next = decode(text.substr(end));
    if (next.size == 0 || is_control(next.code_point)) {
      break;
    }
    const utf8proc_property_t* next_property = utf8proc_get_property(next.code_point);
    // The same shortcut for most other scripts: of the rules that keep a cluster together,
    // only Prepend's applies before a code point of no special class.
    if ((next_property->boundclass == UTF8PROC_BOUNDCLASS_OTHER &&
         previous_class != UTF8PROC_BOUNDCLASS_PREPEND) ||
        utf8proc_grapheme_break_stateful(previous, next.code_point, &break_state)) {
      break;
    }
    if (width == 0) {
      width = next_property->charwidth;
    }
    previous = next.code_point;
    previous_class = next_property->boundclass;
    end += next.size;
  }
  return {text.substr(0, end), GraphemeKind::Printable, std::min(width, 2)};
}

}  // namespace wrenix::term
