/*
 * Tests the conversion between character columns and byte offsets in UTF-8 text. Most cases use
 * one string that mixes characters of 1 to 4 bytes, so a mix-up of bytes and characters gives a
 * wrong number.
 */
#include "utf8/columns.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace wrenix::utf8 {
namespace {

// é is 2 bytes in UTF-8, € 3 and 😀 4.
constexpr std::string_view mixed = "a\u00e9\u20ac\U0001F600b";

TEST(Utf8Columns, CountsCharactersNotBytes) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("plain ascii"), 11u);
  EXPECT_EQ(char_count(mixed), 5u);
  EXPECT_EQ(char_count("\xEF\xBB\xBFx"), 2u);  // a byte-order mark is one character
}

TEST(Utf8Columns, LocatesAColumnAndClampsItToTheLineEnd) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::uint64_t column;
    ColumnPosition expected;
  };
  // Expected values are byte offset, then column. The characters of `mixed` start at bytes 0, 1,
  // 3, 6 and 10 and the text ends at 11, so column 9 is clamped to {11, 5}.
  const Case cases[] = {
      {"start of a line", mixed, 0, {0, 0}},
      {"after an ASCII character", mixed, 1, {1, 1}},
      {"after a 2-byte character", mixed, 2, {3, 2}},
      {"after a 3-byte character", mixed, 3, {6, 3}},
      {"after a 4-byte character", mixed, 4, {10, 4}},
      {"the line's end", mixed, 5, {11, 5}},
      {"past the line's end", mixed, 9, {11, 5}},
      {"far past the line's end", mixed, UINT64_MAX, {11, 5}},
      {"an empty line", "", 3, {0, 0}},
      {"a line ending in a multi-byte character", "x\u00e9", 2, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(locate_column(c.text, c.column), c.expected);
    EXPECT_EQ(byte_offset(c.text, c.column), c.expected.byte);
  }
}

TEST(Utf8Columns, FindsTheStartOfTheCharacterBeforeAnOffset) {
  EXPECT_EQ(previous_char_start(mixed, 1), 0u);
  EXPECT_EQ(previous_char_start(mixed, 3), 1u);
  EXPECT_EQ(previous_char_start(mixed, 6), 3u);
  // From byte 10 the search steps back over three continuation bytes to the lead byte at 6.
  EXPECT_EQ(previous_char_start(mixed, 10), 6u);
  EXPECT_EQ(previous_char_start("\u00e9", 2), 0u);
}

}  // namespace
}  // namespace wrenix::utf8
