#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenix::support {

inline std::string repeat(std::string_view piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += piece;
  }
  return text;
}

// `first` as a line, then lines of ordinary text up to 16 MiB: a file large enough that a write
// of it takes a while, and a copy of it is far beyond a tight memory limit.
inline std::string many_lines(std::string_view first) {
  std::string text(first);
  text += '\n';
  while (text.size() < (std::size_t{16} << 20)) {
    text += "a line of the document, long enough to count for something\n";
  }
  return text;
}

}  // namespace wrenix::support
