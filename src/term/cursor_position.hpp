#pragma once

#include <cstdint>

namespace wrenix::term {

// A cell the terminal's cursor is placed on: column and row from 0.
struct CursorPosition {
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  bool operator==(const CursorPosition&) const = default;
};

}  // namespace wrenix::term
