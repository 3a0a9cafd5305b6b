/*
 * Runs escaped() over a table of byte strings and compares each result with the exact text
 * expected. Printable text must come back unchanged, while controls, bidirectional controls and
 * malformed UTF-8 turn into one \xNN group per byte and a backslash is doubled. Rows just outside
 * an escaped range guard against escaping too much.
 */
#include "utf8/escaped.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace wrenix::utf8 {
namespace {

TEST(Escaped, ShowsEveryControlAndInvalidByteAsHexAndLeavesTheRest) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view shown;
  };
  using namespace std::string_view_literals;
  // The doubled backslashes in the expected column are literal characters: U+009B is the bytes c2
  // 9b, so its result is the eight characters \xc2\x9b. The sv suffix keeps the trailing NUL in
  // the input, since a view built from a plain literal would stop before it.
  const Case cases[] = {
      {"plain text and a path", "dir/notes.txt", "dir/notes.txt"},
      {"letters of every length", "é€😀 ß", "é€😀 ß"},
      {"a backslash, so no escape can be faked", "a\\x1b", "a\\\\x1b"},
      {"C0 controls, NUL included", "\x1b]0;T\x07\t\n\0"sv, "\\x1b]0;T\\x07\\x09\\x0a\\x00"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 as raw bytes", "\x9b\x80\x9f", "\\x9b\\x80\\x9f"},
      {"C1 as UTF-8, every byte shown", "\xc2\x9b\xc2\x85", "\\xc2\\x9b\\xc2\\x85"},
      {"U+00A0 just past C1 is kept", "\xc2\xa0", "\xc2\xa0"},
      // The right-to-left override would show "evil\u202Etxt.exe" as "evilexe.txt".
      {"the bidirectional marks", "\u200e\u200f", "\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
      {"every embedding and override, U+202A to U+202E", "\u202a\u202b\u202c\u202d\u202e",
       "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad\\xe2\\x80\\xae"},
      {"every isolate, U+2066 to U+2069", "\u2066\u2067\u2068\u2069",
       "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
      {"the neighbours of the bidirectional controls are kept",
       "\u200d\u2010\u2029\u202f\u2065\u206a", "\u200d\u2010\u2029\u202f\u2065\u206a"},
      {"a lone lead byte and a cut character", "\xff\xe2\x82.", "\\xff\\xe2\\x82."},
      {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a character cut at the end", "ok\xf0\x9f\x98", "ok\\xf0\\x9f\\x98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A mismatch is not fatal, so the remaining rows still run.
    EXPECT_EQ(escaped(c.text), c.shown);
  }
}

}  // namespace
}  // namespace wrenix::utf8
