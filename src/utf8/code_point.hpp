#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The pieces of UTF-8 that both the terminal and the document need, neither of which may
// depend on the other.
namespace wrenix::utf8 {

// U+FFFD, shown in place of what cannot be shown.
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// A byte that continues a character rather than beginning one: 10xxxxxx.
constexpr bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// A code point that UTF-8 can encode: neither a surrogate nor past U+10FFFF.
constexpr bool is_scalar_value(char32_t c) {
  return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF);
}

struct Encoded {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
  std::string_view text() const { return {bytes.data(), size}; }
};

// The UTF-8 form of `c`, which must be a scalar value.
Encoded encode(char32_t c);

}  // namespace wrenix::utf8
