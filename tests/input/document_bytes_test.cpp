/*
 * Drains DocumentBytes into one string and compares it with the bytes the document should have on
 * disk. The first test spells out short results for each kind of line break, with and without a
 * final one; the second builds the expected text of documents of several megabytes. Both go
 * through one helper, so they check the joined bytes and not where the pieces are cut.
 */
#include "input/document_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wrenix::input {
namespace {

using document::FileFormat;
using document::LineTerminator;

constexpr FileFormat lf{.terminator = LineTerminator::Lf, .final_line_break = true};
constexpr FileFormat lf_unterminated{.terminator = LineTerminator::Lf, .final_line_break = false};
constexpr FileFormat crlf{.terminator = LineTerminator::CrLf, .final_line_break = true};
constexpr FileFormat crlf_unterminated{.terminator = LineTerminator::CrLf,
                                       .final_line_break = false};

// An empty piece marks the end, so one handed out in the middle, say for an empty line, would cut
// the result short and fail the comparison. Each piece is copied before the next is asked for.
std::string all_bytes(const document::Lines& lines, FileFormat format) {
  DocumentBytes bytes(lines, format);
  std::string joined;
  for (std::string_view piece = bytes.next(); !piece.empty(); piece = bytes.next()) {
    joined += piece;
  }
  return joined;
}

TEST(DocumentBytes, JoinsTheLinesTheWayTheFileDid) {
  struct Case {
    std::string_view name;
    std::vector<std::string> lines;
    FileFormat format;
    std::string expected;
  };
  const Case cases[] = {
      {"LF, final break", {"a", "b"}, lf, "a\nb\n"},
      {"LF, no final break", {"a", "b"}, lf_unterminated, "a\nb"},
      {"CRLF, final break", {"a", "b"}, crlf, "a\r\nb\r\n"},
      {"CRLF, no final break", {"a", "b"}, crlf_unterminated, "a\r\nb"},
      {"no lines", {}, lf, ""},
      {"no lines, CRLF", {}, crlf, ""},
      {"one empty line", {""}, lf, "\n"},
      {"one empty line, no final break", {""}, lf_unterminated, ""},
      {"empty lines", {"", "", ""}, crlf, "\r\n\r\n\r\n"},
      {"empty last line, no final break", {"a", ""}, lf_unterminated, "a\n"},
      // "a\r" then "\n" would read back as "a": a line's own "\r" is followed by "\r\n".
      {"carriage return kept in the text", {"a\r", "\rb\r"}, lf_unterminated, "a\r\r\n\rb\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all_bytes(document::Lines(c.lines), c.format), c.expected);
  }
}

TEST(DocumentBytes, LargeDocumentsComeOutWhole) {
  struct Case {
    std::string_view name;
    std::vector<std::string> lines;
  };
  // 9 MiB and 5 MiB in single lines; the short lines reach a like size by number, 300000 * 41 =
  // 12300000 bytes with LF.
  const std::string huge_a(9 << 20, 'a');
  const std::string huge_b(5 << 20, 'b');
  const Case cases[] = {
      {"many short lines", std::vector<std::string>(300000, std::string(40, 'x'))},
      {"lines longer than a piece", {huge_a, "", huge_b}},
      {"short lines around long ones", {"x", huge_a, "y", "z", huge_b, "w"}},
      {"a long line last", {"x", huge_b}},
  };
  for (const Case& c : cases) {
    for (const FileFormat format : {lf, crlf_unterminated}) {
      SCOPED_TRACE(std::string(c.name) + (format == lf ? ", LF" : ", CRLF unterminated"));
      const std::string_view terminator = format == lf ? "\n" : "\r\n";
      std::string expected;
      for (std::size_t i = 0; i < c.lines.size(); ++i) {
        expected += c.lines[i];
        // The last line gets a break only if the format has a final one: for two lines under CRLF
        // unterminated, i = 0 adds "\r\n" and i = 1 adds nothing.
        if (i + 1 < c.lines.size() || format.final_line_break) {
          expected += terminator;
        }
      }
      const std::string actual = all_bytes(document::Lines(c.lines), format);
      EXPECT_EQ(actual.size(), expected.size());
      // A plain bool keeps a mismatch from printing megabytes of text; the sizes compared above
      // give the readable hint.
      EXPECT_TRUE(actual == expected);
    }
  }
}

}  // namespace
}  // namespace wrenix::input
