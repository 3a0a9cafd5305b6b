#include "document/document_pieces.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/editing.hpp"
#include "document/state_fixture.hpp"
#include "support/loaded_document.hpp"

namespace wrenix::document {
namespace {

using document::EditorState;

// The bytes of the lines, whose size the lines must know without a walk; a save cuts the file
// off after as many.
std::string all_bytes(const document::Lines& lines) {
  DocumentPieces pieces(lines);
  std::string joined;
  for (std::string_view piece = pieces.next(); !piece.empty(); piece = pieces.next()) {
    joined += piece;
  }
  EXPECT_EQ(lines.saved_size(), joined.size());
  return joined;
}

TEST(DocumentPieces, LinesThatCameFromNoFileEndWithLf) {
  struct Case {
    std::string_view name;
    std::vector<std::string> lines;
    std::string expected;
  };
  const Case cases[] = {
      {"two lines", {"a", "b"}, "a\nb\n"},
      {"no lines", {}, ""},
      {"one empty line", {""}, "\n"},
      // "a\r" then "\n" would read back as "a": a line's own "\r" is followed by "\r\n".
      {"carriage return kept in the text", {"a\r", "\rb\r"}, "a\r\r\n\rb\r\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all_bytes(document::Lines(c.lines)), c.expected);
  }
}

// An edit changes only the bytes of the lines it touched: the new line of an Enter ends as
// the split line did, a join as the lower line did.
TEST(DocumentPieces, EditsChangeOnlyTheBytesOfTheLinesTheyTouch) {
  struct Case {
    std::string_view name;
    std::string_view file;
    document::Position at;
    std::function<void(EditorState&)> edit;
    std::string expected;
  };
  const auto enter = [](EditorState& state) { document::insert_line_break(state); };
  const auto join = [](EditorState& state) { document::delete_backward(state); };
  const auto type = [](EditorState& state) { document::insert_char(state, U'x'); };
  const Case cases[] = {
      {"unedited, mixed", "a\r\nb\nc\r\n", {}, [](EditorState&) {}, "a\r\nb\nc\r\n"},
      {"Enter in a CRLF line of an LF file", "ab\r\nc\n", {0, 0, 1}, enter, "a\r\nb\r\nc\n"},
      {"Enter in an LF line of a CRLF file",
       "a\r\nbc\nd\r\n",
       {0, 1, 1},
       enter,
       "a\r\nb\nc\nd\r\n"},
      {"Enter at the end of an unterminated CRLF file", "a\r\nb", {0, 1, 1}, enter, "a\r\nb\r\n"},
      {"Enter in the only line, unterminated", "ab", {0, 0, 1}, enter, "a\nb"},
      {"a join keeps the lower line's", "a\nb\r\nc\n", {0, 1, 0}, join, "ab\r\nc\n"},
      {"a join onto a CRLF line", "a\r\nb\nc\r\n", {0, 1, 0}, join, "ab\nc\r\n"},
      {"a join of the unterminated last line", "a\r\nb", {0, 1, 0}, join, "ab"},
      {"a typed character", "a\r\nb\nc", {0, 1, 1}, type, "a\r\nbx\nc"},
      {"typing into an empty file", "", {}, type, "x\n"},
      {"Enter in an empty file", "", {}, enter, "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorState state;
    state.lines = support::loaded_lines(c.file);
    state.scroll_offset = c.at.scroll_offset;
    state.cursor_row = c.at.cursor_row;
    state.cursor_col = c.at.cursor_col;
    c.edit(state);
    EXPECT_EQ(all_bytes(state.lines), c.expected);
  }
}

TEST(DocumentPieces, LargeDocumentsComeOutWhole) {
  struct Case {
    std::string_view name;
    std::vector<std::string> lines;
  };
  const std::string huge_a(9 << 20, 'a');
  const std::string huge_b(5 << 20, 'b');
  const Case cases[] = {
      {"many short lines", std::vector<std::string>(300000, std::string(40, 'x'))},
      {"lines longer than a piece", {huge_a, "", huge_b}},
      {"short lines around long ones", {"x", huge_a, "y", "z", huge_b, "w"}},
      {"a long line last", {"x", huge_b}},
  };
  for (const Case& c : cases) {
    std::string lf;
    std::string crlf_unterminated;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      lf += c.lines[i] + "\n";
      crlf_unterminated += c.lines[i] + (i + 1 < c.lines.size() ? "\r\n" : "");
    }
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(all_bytes(document::Lines(c.lines)) == lf);
    EXPECT_TRUE(all_bytes(support::loaded_lines(crlf_unterminated)) == crlf_unterminated);
    // Edited lines come from their own texts rather than the file's.
    document::Lines edited = support::loaded_lines(crlf_unterminated);
    for (std::size_t i = 0; i < edited.size(); i += 2) {
      edited.edit(i);
    }
    EXPECT_TRUE(all_bytes(edited) == crlf_unterminated);
  }
}

}  // namespace
}  // namespace wrenix::document
