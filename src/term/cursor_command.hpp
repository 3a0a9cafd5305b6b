#pragma once

#include <cstdint>

namespace wrenix::term {

// One step of placing the terminal's cursor: a move to a cell (column and row from 0), or
// showing or hiding it.
struct CursorCommand {
  enum class Kind : std::uint8_t { MoveTo, Show, Hide };
  Kind kind = Kind::Show;
  std::uint16_t column = 0;
  std::uint16_t row = 0;
};

}  // namespace wrenix::term
