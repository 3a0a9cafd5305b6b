#pragma once

#include <cstddef>
#include <string_view>

#include "document/lines.hpp"

namespace wrenix::document {

// The bytes of a document as its file holds them (each line followed by line_break_after it),
// straight from where the lines keep them: unchanged lines a run at a time from the loaded
// text, an edited line from its own text (a long one a piece at a time), each terminator from
// a constant. Nothing is copied and nothing allocated, so they can be written when no memory is
// left; the write loop's staging buffer is the one copy a save makes.
class DocumentPieces {
 public:
  explicit DocumentPieces(const Lines& lines) : lines_(lines) {}

  // The next piece, never empty, valid while the lines are unchanged; empty once everything
  // has been given.
  std::string_view next();

 private:
  const Lines& lines_;
  std::size_t next_line_ = 0;
  std::size_t next_piece_ = 0;  // of a line held in pieces
  std::string_view owed_break_;
};

}  // namespace wrenix::document
