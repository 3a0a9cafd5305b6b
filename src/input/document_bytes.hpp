#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/editor_state.hpp"
#include "document/lines.hpp"

namespace wrenix::input {

// The bytes of a document as its file holds them: the lines joined by the file's terminator,
// one after the last line exactly when the file had one. They come a few megabytes at a time,
// so that a large document is neither written one line per call nor copied whole.
class DocumentBytes {
 public:
  DocumentBytes(const document::Lines& lines, document::FileFormat format);

  // The next piece, valid until the next call and while the lines are unchanged; empty once
  // everything has been produced.
  std::string_view next();

  // How many bytes the pieces come to.
  std::uint64_t size() const;

 private:
  bool break_follows(std::size_t line) const;
  std::string_view break_after(std::string_view line) const;

  const document::Lines& lines_;
  std::string_view terminator_;
  bool final_line_break_;
  std::size_t next_line_ = 0;
  std::string_view owed_break_;
  std::string buffer_;
};

}  // namespace wrenix::input
