#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// A code point and its UTF-8 form, as the terminal, the document and the screen all read and
// write them.
namespace wrenix::utf8 {

// U+FFFD, shown in place of what cannot be shown.
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// A byte that continues a character rather than beginning one: 10xxxxxx.
constexpr bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// A control character: C0, DEL or C1.
constexpr bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A code point that UTF-8 can encode: neither a surrogate nor past U+10FFFF.
bool is_scalar_value(char32_t c);

struct Encoded {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
  std::string_view text() const { return {bytes.data(), size}; }
};

// The UTF-8 form of `c`, which must be a scalar value.
Encoded encode(char32_t c);

struct Decoded {
  char32_t code_point = 0;
  std::size_t size = 0;  // 0 when the text does not begin with a well-formed character
};

namespace detail {
Decoded decode_by_utf8proc(std::string_view text);
}

// The character at the start of `text`, which must not be empty, with every check of
// RFC 3629. Two- and three-byte characters (every script of the BMP) are decoded in line, as
// the display widths want them for every character drawn; the rest is left to utf8proc.
inline Decoded decode(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = bytes[0];
  if (lead < 0x80u) {
    return {lead, 1};
  }
  if (lead >= 0xC2u && lead < 0xE0u && text.size() >= 2 && is_continuation(text[1])) {
    return {static_cast<char32_t>(((lead & 0x1Fu) << 6) | (bytes[1] & 0x3Fu)), 2};
  }
  if (lead >= 0xE0u && lead < 0xF0u && text.size() >= 3 && is_continuation(text[1]) &&
      is_continuation(text[2])) {
    const auto code_point = static_cast<char32_t>(((lead & 0x0Fu) << 12) |
                                                  ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu));
    const bool overlong = code_point < 0x800;
    const bool surrogate = code_point >= 0xD800 && code_point < 0xE000;
    return overlong || surrogate ? Decoded{} : Decoded{code_point, 3};
  }
  return detail::decode_by_utf8proc(text);
}

}  // namespace wrenix::utf8
