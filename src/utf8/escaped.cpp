#include "utf8/escaped.hpp"

#include <cstddef>

#include "utf8/code_point.hpp"

namespace wrenix::utf8 {
namespace {

void append_hex(std::string& out, char byte) {
  constexpr std::string_view digits = "0123456789abcdef";
  const auto value = static_cast<unsigned char>(byte);
  out += "\\x";
  out += digits[value >> 4];
  out += digits[value & 0x0F];
}

// The marks, embeddings, overrides and isolates that reorder the rest of a line on a
// terminal that applies the bidirectional algorithm.
bool is_bidi_control(char32_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto [code_point, size] = decode(text);
    if (size == 0) {
      append_hex(out, text[0]);
      text.remove_prefix(1);
      continue;
    }
    const std::string_view bytes = text.substr(0, size);
    if (code_point == '\\') {
      out += "\\\\";
    } else if (is_control(code_point) || is_bidi_control(code_point)) {
      for (const char byte : bytes) {
        append_hex(out, byte);
      }
    } else {
      out += bytes;
    }
    text.remove_prefix(size);
  }
  return out;
}

}  // namespace wrenix::utf8
