/*
 * Walks the lines in order and hands out views of their bytes, keeping its place between calls in
 * the line index, the piece index and the owed line break. An owed break goes out before anything
 * else, or it would land after the wrong line.
 */
#include "document/document_pieces.hpp"

#include <utility>

namespace wrenix::document {

std::string_view DocumentPieces::next() {
  if (!owed_break_.empty()) {
    return std::exchange(owed_break_, {});
  }
  while (next_line_ < lines_.size()) {
    if (const LongLine* long_line = lines_.long_form(next_line_)) {
      while (next_piece_ < long_line->piece_count()) {
        // An empty piece would read as the end of the document.
        if (const std::string_view piece = long_line->piece(next_piece_++); !piece.empty()) {
          return piece;
        }
      }
      // The next line held in pieces must start from its first one.
      next_piece_ = 0;
      if (const std::string_view line_break = line_break_after(lines_, next_line_++);
          !line_break.empty()) {
        return line_break;
      }
      continue;
    }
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
    // An empty line gives just its break.
    if (!line_break.empty()) {
      return line_break;
    }
  }
  return {};
}

}  // namespace wrenix::document
