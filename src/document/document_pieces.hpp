#pragma once

#include <cstddef>
#include <string_view>

#include "document/lines.hpp"

namespace wrenix::document {

// The terminator a save writes after line `line`: none after the last line of a document
// that ends without one.
std::string_view line_break_after(const Lines& lines, std::size_t line);

// The bytes of a document as its file holds them, the same as DocumentBytes gives, but
// straight from where the lines keep them: unchanged lines a run at a time from the loaded
// text, an edited line from its own text, each terminator from a constant. Nothing is
// copied and nothing allocated, so they can be written when no memory is left.
class DocumentPieces {
 public:
  explicit DocumentPieces(const Lines& lines) : lines_(lines) {}

  // The next piece, never empty, valid while the lines are unchanged; empty once everything
  // has been given.
  std::string_view next();

 private:
  const Lines& lines_;
  std::size_t next_line_ = 0;
  std::string_view owed_break_;
};

}  // namespace wrenix::document
