#include "input/document_bytes.hpp"

#include <utility>

namespace wrenix::input {

namespace {

constexpr std::size_t chunk_size = std::size_t{4} << 20;

}  // namespace

DocumentBytes::DocumentBytes(const document::Lines& lines, document::FileFormat format)
    : lines_(lines),
      terminator_(format.terminator == document::LineTerminator::CrLf ? "\r\n" : "\n"),
      final_line_break_(format.final_line_break) {}

bool DocumentBytes::break_follows(std::size_t line) const {
  return line + 1 < lines_.size() || final_line_break_;
}

// A line's own "\r" followed by "\n" would read back as one CRLF break and the "\r" would be
// lost, so such a line ends with "\r\n" even in an LF file.
std::string_view DocumentBytes::break_after(std::string_view line) const {
  return line.ends_with('\r') ? "\r\n" : terminator_;
}

std::uint64_t DocumentBytes::size() const {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    total += lines_[i].size() + (break_follows(i) ? break_after(lines_[i]).size() : 0);
  }
  return total;
}

std::string_view DocumentBytes::next() {
  buffer_.clear();
  buffer_ += std::exchange(owed_break_, {});
  // Unchanged lines still in order in the loaded text go out straight from it, uncopied.
  if (buffer_.empty()) {
    const document::Lines::StoredRun run = lines_.stored_run(next_line_, terminator_);
    if (run.lines > 0) {
      next_line_ += run.lines;
      return run.bytes;
    }
  }
  while (next_line_ < lines_.size() && buffer_.size() < chunk_size) {
    const std::string_view line = lines_[next_line_];
    if (line.size() >= chunk_size) {
      if (!buffer_.empty()) {
        break;
      }
      // A line this long goes out as it is stored; its terminator starts the next piece.
      if (break_follows(next_line_++)) {
        owed_break_ = break_after(line);
      }
      return line;
    }
    buffer_ += line;
    if (break_follows(next_line_++)) {
      buffer_ += break_after(line);
    }
  }
  return buffer_;
}

}  // namespace wrenix::input
