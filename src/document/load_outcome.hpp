#pragma once

#include <cstdint>

namespace wrenix::document {

// Why the document holds what it holds.
enum class LoadOutcome : std::uint8_t {
  Loaded,      // the file's own content
  Missing,     // no such file: an empty document, which saving creates
  Unreadable,  // the file exists but could not be read or decoded: saving is refused
};

}  // namespace wrenix::document
