#include "utf8/code_point.hpp"

#include <cassert>

namespace wrenix::utf8 {

Encoded encode(char32_t c) {
  assert(is_scalar_value(c));
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  const auto continuation = [&](int shift) { return byte(0x80u | ((c >> shift) & 0x3Fu)); };
  if (c < 0x80) {
    return {{byte(c)}, 1};
  }
  if (c < 0x800) {
    return {{byte(0xC0u | (c >> 6)), continuation(0)}, 2};
  }
  if (c < 0x10000) {
    return {{byte(0xE0u | (c >> 12)), continuation(6), continuation(0)}, 3};
  }
  return {{byte(0xF0u | (c >> 18)), continuation(12), continuation(6), continuation(0)}, 4};
}

}  // namespace wrenix::utf8
