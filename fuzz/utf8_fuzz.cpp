// Checks the block-wise UTF-8 validator, both its vector and its portable code, against
// utf8proc's decoding of the same arbitrary bytes: the text is valid exactly when utf8proc
// decodes it from start to end without an error. The line scan that loading runs must say
// the same, and so must each after the bytes are moved along a block, so that characters cut
// by a block's end are met in many places.
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "document/line_scan.hpp"
#include "file/page_array.hpp"
#include "utf8/validation.hpp"

namespace wrenix::document {
namespace {

using fuzz::check;

bool decodes_whole(std::string_view bytes) {
  const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  std::size_t at = 0;
  while (at < bytes.size()) {
    utf8proc_int32_t code_point = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(data + at, static_cast<utf8proc_ssize_t>(bytes.size() - at), &code_point);
    if (length <= 0) {
      return false;
    }
    at += static_cast<std::size_t>(length);
  }
  return true;
}

void check_text(std::string_view bytes) {
  const bool expected = decodes_whole(bytes);
  check(utf8::is_valid(bytes, utf8::Kernel::Fastest) == expected,
        "the fastest validator agrees with utf8proc");
  check(utf8::is_valid(bytes, utf8::Kernel::Portable) == expected,
        "the portable validator agrees with utf8proc");
  file::PageArray<std::uint64_t> starts;
  check(scan_lines(bytes, starts).valid_utf8 == expected,
        "the line scan's check agrees with utf8proc");
}

}  // namespace
}  // namespace wrenix::document

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  wrenix::document::check_text(bytes);
  // The same bytes behind ASCII prefixes of lengths spread over a block, so that each byte
  // lands at many places in a block.
  std::string shifted;
  for (std::size_t prefix = 1; prefix < 64; prefix += 7) {
    shifted.assign(prefix, 'a');
    shifted += bytes;
    wrenix::document::check_text(shifted);
  }
  return 0;
}
