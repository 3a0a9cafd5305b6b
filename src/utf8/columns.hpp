#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wrenix::utf8 {

// Columns count Unicode scalar values. These helpers assume valid UTF-8, which every line is:
// loading rejects anything else and edits insert whole encoded characters.

// Where a character column lies in a line, clamped to the line's end.
struct ColumnPosition {
  std::size_t byte = 0;      // offset of the column's character, or the line's size
  std::uint64_t column = 0;  // the column asked for, or the line's length if that is smaller
  bool operator==(const ColumnPosition&) const = default;
};

// The number of characters in `text`.
std::uint64_t char_count(std::string_view text);

// One pass from the start of `text` to `column` or its end, whichever comes first.
ColumnPosition locate_column(std::string_view text, std::uint64_t column);

inline std::size_t byte_offset(std::string_view text, std::uint64_t column) {
  return locate_column(text, column).byte;
}

// The offset where the character that ends just before `byte` begins; `byte` must be above 0.
std::size_t previous_char_start(std::string_view text, std::size_t byte);

// Inserts `c`, UTF-8 encoded, at `column`, clamped to the text's end, and returns the column
// after it. `c` must be a scalar value (utf8::is_scalar_value): any other would break the
// text's UTF-8.
std::uint64_t insert_code_point(std::string& text, std::uint64_t column, char32_t c);

}  // namespace wrenix::utf8
