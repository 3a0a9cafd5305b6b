#include "document/utf8_validation.hpp"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

namespace wrenix::document {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080u;

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  while (at < size) {
    // Most text is ASCII: skip it a word at a time and decode only what is not.
    if (size - at >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      if ((word & high_bits) == 0) {
        at += sizeof word;
        continue;
      }
    }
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
  return true;
}

}  // namespace wrenix::document
