#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "file/content_hash.hpp"
#include "file/page_array.hpp"

namespace wrenix::document {

// What one pass over a file's text finds besides its lines.
struct LineScan {
  bool valid_utf8 = true;
  bool ends_with_line_break = false;
  // What the text hashes to, for telling later whether the file still holds it.
  file::ContentHash content_hash = file::content_hash_of({});
};

// Appends to `starts` the offset where each line of `text` begins: 0 unless the text is
// empty, and one past every "\n" but a final one, which ends the last line rather than
// beginning an empty one. Checks the UTF-8 and hashes the text on the way; the lines are found
// whatever it holds.
LineScan scan_lines(std::string_view text, file::PageArray<std::uint64_t>& starts);

// Where the line that begins at `start` ends: before its "\n" and one "\r" directly before
// that, or at the text's end, where a "\r" is the line's own.
std::size_t line_end(std::string_view text, std::size_t start);

// The same, knowing that the next line begins at `next`, so its "\n" is at next - 1.
inline std::size_t line_end_before(std::string_view text, std::size_t start, std::size_t next) {
  const std::size_t end = next - 1;
  return end > start && text[end - 1] == '\r' ? end - 1 : end;
}

// The same, knowing that the line is the text's last.
inline std::size_t last_line_end(std::string_view text, std::size_t start) {
  return text.ends_with('\n') ? line_end_before(text, start, text.size()) : text.size();
}

}  // namespace wrenix::document
