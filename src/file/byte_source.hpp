#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace wrenix::file {

// The bytes to write, `size` in all: one piece per call of `next`, until an empty one;
// `rewind` starts them again from the first.
struct ByteSource {
  std::uint64_t size = 0;
  std::function<std::string_view()> next;
  std::function<void()> rewind;
};

}  // namespace wrenix::file
