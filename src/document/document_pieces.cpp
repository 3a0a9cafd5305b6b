#include "document/document_pieces.hpp"

#include <utility>

namespace wrenix::document {

// A line's own "\r" followed by "\n" would read back as one CRLF break and the "\r" would be
// lost, so such a line ends with "\r\n" even where its terminator is LF.
std::string_view line_break_after(const Lines& lines, std::size_t line) {
  if (line + 1 == lines.size() && !lines.final_line_break()) {
    return {};
  }
  return lines.terminator(line) == LineTerminator::CrLf || lines[line].ends_with('\r') ? "\r\n"
                                                                                       : "\n";
}

std::string_view DocumentPieces::next() {
  if (!owed_break_.empty()) {
    return std::exchange(owed_break_, {});
  }
  while (next_line_ < lines_.size()) {
    const Lines::StoredRun run = lines_.stored_run(next_line_);
    if (run.lines > 0) {
      next_line_ += run.lines;
      return run.bytes;
    }
    const std::string_view line = lines_[next_line_];
    const std::string_view line_break = line_break_after(lines_, next_line_++);
    if (!line.empty()) {
      owed_break_ = line_break;
      return line;
    }
    if (!line_break.empty()) {
      return line_break;
    }
  }
  return {};
}

}  // namespace wrenix::document
