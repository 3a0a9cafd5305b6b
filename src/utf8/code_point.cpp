/*
 * Leaves to utf8proc the range test, the encoding and whatever decoding the in-line decode does
 * not settle itself.
 */
#include "utf8/code_point.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cassert>

namespace wrenix::utf8 {

bool is_scalar_value(char32_t c) {
  return utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c));
}

Encoded encode(char32_t c) {
  assert(is_scalar_value(c));
  Encoded encoded;
  encoded.size = static_cast<std::size_t>(utf8proc_encode_char(
      static_cast<utf8proc_int32_t>(c), reinterpret_cast<utf8proc_uint8_t*>(encoded.bytes.data())));
  return encoded;
}

Decoded detail::decode_by_utf8proc(std::string_view text) {
  utf8proc_int32_t code_point = 0;
  // No UTF-8 character is longer than 4 bytes, and the cap keeps a huge size from turning negative
  // in the signed cast.
  const utf8proc_ssize_t size = utf8proc_iterate(
      reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
      static_cast<utf8proc_ssize_t>(std::min<std::size_t>(text.size(), 4)), &code_point);
  // A negative size is an error code.
  return size > 0 ? Decoded{static_cast<char32_t>(code_point), static_cast<std::size_t>(size)}
                  : Decoded{};
}

}  // namespace wrenix::utf8
