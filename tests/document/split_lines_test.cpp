/*
 * Pins down how split_lines cuts a text at its line feeds, and that the lines it returns are views
 * into the caller's text.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "document/load.hpp"

namespace wrenix::document {
namespace {

// A line feed ends a line and does not open another, so "a\n\n" gives "a" and "" but no third
// line.
TEST(SplitLines, CutsAfterEachLineFeedAndDropsOneCarriageReturnBeforeIt) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"LF between two lines", "a\nb", {"a", "b"}},
      {"CRLF after each line", "a\r\nb\r\n", {"a", "b"}},
      {"a final LF adds no empty line", "a\n\n", {"a", ""}},
      {"a lone LF is one empty line", "\n", {""}},
      {"a CR inside a line stays", "a\rb", {"a\rb"}},
      {"a CR at the end of an unterminated line stays", "a\r", {"a\r"}},
      {"the empty text has no lines", "", {}},
      {"the fallback text", "Error reading file", {"Error reading file"}},
      {"only one CR goes before a LF", "a\r\r\nb", {"a\r", "b"}},
      {"a CR on its own line before CRLF", "\r\r\n\r\n", {"\r", ""}},
      {"mixed terminators", "a\r\nb\nc", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_lines(c.text), c.lines);
  }
}

// The text must outlive the lines, as they hold no bytes of their own.
TEST(SplitLines, ViewsPointIntoTheText) {
  const std::string_view text = "ab\ncd";
  const std::vector<std::string_view> lines = split_lines(text);
  // Stops here on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].data(), text.data());
  // "cd" starts at byte 3, after two letters and the line feed.
  EXPECT_EQ(lines[1].data(), text.data() + 3);
}

}  // namespace
}  // namespace wrenix::document
