#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <system_error>

#include "file/content_hash.hpp"

namespace wrenix::file {

// The bytes to write, one piece per call, until an empty one.
using Pieces = std::function<std::string_view()>;

// Pieces of a known `size` in all, which `rewind` starts again from the first.
struct ByteSource {
  std::uint64_t size = 0;
  Pieces next;
  std::function<void()> rewind;
};

// Writes every piece to `fd`, which stands at its start. Making a piece may need memory;
// without it the write fails with ENOMEM like any other, so that a file rewritten in place
// still gets its old bytes back. Where `hash` is given, it is set to the hash of every byte
// written.
std::error_code write_pieces(int fd, const Pieces& pieces, ContentHash* hash = nullptr);

}  // namespace wrenix::file
