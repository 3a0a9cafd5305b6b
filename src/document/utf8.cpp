/*
 * Counts and finds characters in UTF-8 text by skipping continuation bytes, with no decoding or
 * validation.
 */
#include "document/utf8.hpp"

#include <algorithm>

namespace wrenix::document {
namespace {

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

}  // namespace

std::uint64_t char_count(std::string_view text) {
  // Every character has exactly one byte that is not a continuation byte.
  return static_cast<std::uint64_t>(
      std::count_if(text.begin(), text.end(), [](char byte) { return !is_continuation(byte); }));
}

// A column past the end is clamped: column 5 of "aé" gives byte 3 and column 2.
ColumnPosition locate_column(std::string_view text, std::uint64_t column) {
  std::uint64_t seen = 0;
  for (std::size_t byte = 0; byte < text.size(); ++byte) {
    if (is_continuation(text[byte])) {
      continue;
    }
    if (seen == column) {
      return {.byte = byte, .column = seen};
    }
    ++seen;
  }
  return {.byte = text.size(), .column = seen};
}

// `byte` must be above 0, as it is decremented before the first test. From 3 in "aé" it passes the
// continuation byte at 2 and stops at 1.
std::size_t previous_char_start(std::string_view text, std::size_t byte) {
  do {
    --byte;
  } while (byte > 0 && is_continuation(text[byte]));
  return byte;
}

}  // namespace wrenix::document
