/*
 * Checks how text is cut into lines and judged as UTF-8. Fixed cases and the view test go through
 * loaded_lines, while the random test calls scan_lines itself and hands its starts and result to
 * Lines. Its expected answers come from slower, plainer code: reference_lines for the cuts and
 * utf8proc for validity.
 */
#include "document/line_scan.hpp"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "document/lines.hpp"
#include "document/state_fixture.hpp"
#include "document/text_fixture.hpp"
#include "support/loaded_document.hpp"

namespace wrenix::document {
namespace {

using support::loaded_lines;

// The texts of the lines as the loader builds them: the scan's line starts, cut by Lines.
TEST(LineScan, CutsAfterEachLineFeedAndDropsOneCarriageReturnBeforeIt) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<std::string> lines;
  };
  // In "\r\r\n\r\n" the second CR goes with the first LF and the first CR stays as text, then the
  // last CRLF ends an empty line: "\r" and "".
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
    EXPECT_EQ(texts_of(loaded_lines(c.text)), c.lines);
  }
}

TEST(LineScan, LoadedLinesAreViewsIntoTheText) {
  const Lines lines = loaded_lines("ab\ncd");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].data(), lines.loaded_text().data());
  // The second line starts at byte 3, after "ab" and the LF. Equal pointers show that the text was
  // not copied.
  EXPECT_EQ(lines[1].data(), lines.loaded_text().data() + 3);
}

bool reference_valid_utf8(std::string_view text) {
  const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t code_point;
    // Passing the bytes that remain makes a sequence cut off by the end of the text an error
    // instead of a read past it.
    const utf8proc_ssize_t length =
        utf8proc_iterate(data + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
    // Errors are negative; stopping at zero as well keeps the loop from standing still.
    if (length <= 0) {
      return false;
    }
    at += static_cast<std::size_t>(length);
  }
  return true;
}

TEST(LineScan, AgreesWithThePlainRulesOnRandomText) {
  // Malformed bytes of every kind, dropped at random places: before, inside and across the
  // 64-byte blocks that the scan works in.
  constexpr std::string_view malformed[] = {
      "\xFF",         "\x80",     "\xC3",         "\xE2\x82",
      "\xF0\x9F\x98", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
  };
  std::mt19937 random(99);
  for (int round = 0; round < 2000; ++round) {
    std::string text =
        random_text(random, std::uniform_int_distribution<std::size_t>(0, 300)(random));
    // Odd rounds get a malformed sequence, taken in turn: rounds 1 to 15 use the eight entries
    // once, and round 17 starts again.
    if (round % 2 == 1) {
      const std::string_view bad =
          malformed[static_cast<std::size_t>(round / 2) % std::size(malformed)];
      text.insert(std::uniform_int_distribution<std::size_t>(0, text.size())(random), bad);
    }
    SCOPED_TRACE(testing::PrintToString(text));
    file::PageArray<std::uint64_t> starts;
    const LineScan scan = scan_lines(text, starts);
    EXPECT_EQ(scan.valid_utf8, reference_valid_utf8(text));
    EXPECT_EQ(scan.ends_with_line_break, text.ends_with('\n'));
    const std::vector<std::string> expected = reference_lines(text);
    // Compared before the starts are moved into Lines below.
    EXPECT_EQ(starts.size(), expected.size());
    // Cut as the scan says even where loading would refuse the text.
    EXPECT_EQ(texts_of(Lines(support::page_bytes(text), std::move(starts), scan)), expected);
  }
}

}  // namespace
}  // namespace wrenix::document
