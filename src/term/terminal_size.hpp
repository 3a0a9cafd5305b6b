#pragma once

#include <cstdint>

namespace wrenix::term {

// A terminal's size in cells.
struct TerminalSize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

}  // namespace wrenix::term
