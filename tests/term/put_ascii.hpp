#pragma once

#include <cstdint>
#include <string_view>

#include "term/grid.hpp"

namespace wrenix::term {

// Puts ASCII text from (x, y), a cell for each character, through Grid::put.
inline void put_ascii(Grid& grid, std::uint16_t x, std::uint16_t y, std::string_view text,
                      Color fg = Color::Yellow, Color bg = Color::Black) {
  for (const char c : text) {
    grid.put(x++, y, std::string_view(&c, 1), 1, fg, bg);
  }
}

}  // namespace wrenix::term
