#include "document/utf8_validation.hpp"

#include <utf8proc.h>

#include <algorithm>

#include "document/byte_blocks.hpp"

namespace wrenix::document {

bool is_valid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  while (at < size) {
    // Most text is ASCII: skip it a block at a time and decode only the blocks that are not.
    if (size - at >= block_size && is_ascii_block(bytes.data() + at)) {
      at += block_size;
      continue;
    }
    const std::size_t block_end = std::min(size, at + block_size);
    while (at < block_end) {
      if (data[at] < 0x80u) {
        ++at;
        continue;
      }
      utf8proc_int32_t code_point;
      const utf8proc_ssize_t length =
          utf8proc_iterate(data + at, static_cast<utf8proc_ssize_t>(size - at), &code_point);
      if (length <= 0) {
        return false;
      }
      at += static_cast<std::size_t>(length);
    }
  }
  return true;
}

}  // namespace wrenix::document
