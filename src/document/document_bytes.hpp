#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/lines.hpp"
#include "file/byte_source.hpp"
#include "file/page_array.hpp"

namespace wrenix::document {

// The bytes of a document as its file holds them: each line followed by its own terminator,
// the last line's only when the document ends with one. They come a few megabytes at a time,
// so that a large document is neither written one line per call nor copied whole.
class DocumentBytes {
 public:
  explicit DocumentBytes(const Lines& lines);

  // The next piece, valid until the next call and while the lines are unchanged; empty once
  // everything has been produced.
  std::string_view next();
  // Starts the pieces again from the first.
  void rewind();

  // How many bytes the pieces come to.
  std::uint64_t size() const;

 private:
  void append(std::string_view bytes);

  const Lines& lines_;
  std::size_t next_line_ = 0;
  std::string_view owed_break_;
  // Pieces are gathered in a mapping of their own: one that cannot be had throws
  // std::bad_alloc from the mapping call, whatever allocator the program runs with.
  file::PageArray<char> buffer_;
  std::size_t buffered_ = 0;
};

// The pieces as the disk code takes them, valid while `bytes` lives.
file::ByteSource byte_source(DocumentBytes& bytes);

}  // namespace wrenix::document
