/*
 * Maps character columns to byte offsets by stepping over continuation bytes, so each search is
 * linear in the text it crosses.
 */
#include "utf8/columns.hpp"

#include <algorithm>

#include "utf8/code_point.hpp"

namespace wrenix::utf8 {

std::uint64_t char_count(std::string_view text) {
  // Every character has exactly one byte that is not a continuation byte.
  return static_cast<std::uint64_t>(
      std::count_if(text.begin(), text.end(), [](char byte) { return !is_continuation(byte); }));
}

ColumnPosition locate_column(std::string_view text, std::uint64_t column) {
  std::uint64_t seen = 0;
  for (std::size_t byte = 0; byte < text.size(); ++byte) {
    if (is_continuation(text[byte])) {
      continue;
    }
    // Compared before counting: for column 1 of "éa", é's second byte is skipped and "a" is found
    // at byte 2.
    if (seen == column) {
      return {.byte = byte, .column = seen};
    }
    ++seen;
  }
  return {.byte = text.size(), .column = seen};
}

std::size_t previous_char_start(std::string_view text, std::size_t byte) {
  // Steps back before testing, so a `byte` of 0 would wrap around.
  do {
    --byte;
  } while (byte > 0 && is_continuation(text[byte]));
  return byte;
}

std::uint64_t insert_code_point(std::string& text, std::uint64_t column, char32_t c) {
  const ColumnPosition at = locate_column(text, column);
  text.insert(at.byte, utf8::encode(c).text());
  // The clamped column counts here: column 9 of "ab" returns 3.
  return at.column + 1;
}

}  // namespace wrenix::utf8
