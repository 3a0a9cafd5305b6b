#include "document/document_bytes.hpp"

#include <cstring>
#include <utility>

#include "document/document_pieces.hpp"

namespace wrenix::document {

namespace {

constexpr std::size_t chunk_size = std::size_t{4} << 20;
// Lines shorter than a piece are gathered until the piece is full, so one may hold almost
// two pieces' worth, and a CRLF.
constexpr std::size_t most_gathered = 2 * chunk_size + 2;

}  // namespace

DocumentBytes::DocumentBytes(const Lines& lines) : lines_(lines) {}

std::uint64_t DocumentBytes::size() const {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < lines_.size();) {
    // Unchanged lines are counted a run at a time, without finding where each one ends.
    const Lines::StoredRun run = lines_.stored_run(i);
    if (run.lines > 0) {
      total += run.bytes.size();
      i += run.lines;
    } else {
      total += lines_[i].size() + line_break_after(lines_, i).size();
      ++i;
    }
  }
  return total;
}

void DocumentBytes::rewind() {
  next_line_ = 0;
  owed_break_ = {};
}

void DocumentBytes::append(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  // All the room a piece can need, at the first: without it a save fails there, rather than
  // after growing into what little memory is left.
  buffer_.reserve(most_gathered);
  std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
  buffered_ += bytes.size();
}

std::string_view DocumentBytes::next() {
  buffered_ = 0;
  append(std::exchange(owed_break_, {}));
  // Unchanged lines still in order in the loaded text go out straight from it, uncopied.
  if (buffered_ == 0) {
    const Lines::StoredRun run = lines_.stored_run(next_line_);
    if (run.lines > 0) {
      next_line_ += run.lines;
      return run.bytes;
    }
  }
  while (next_line_ < lines_.size() && buffered_ < chunk_size) {
    const std::string_view line = lines_[next_line_];
    if (line.size() >= chunk_size) {
      if (buffered_ > 0) {
        break;
      }
      // A line this long goes out as it is stored; its terminator starts the next piece.
      owed_break_ = line_break_after(lines_, next_line_++);
      return line;
    }
    append(line);
    append(line_break_after(lines_, next_line_++));
  }
  return {buffer_.data(), buffered_};
}

file::ByteSource byte_source(DocumentBytes& bytes) {
  return {.size = bytes.size(),
          .next = [&bytes] { return bytes.next(); },
          .rewind = [&bytes] { bytes.rewind(); }};
}

}  // namespace wrenix::document
