#pragma once

#include "screen/layout.hpp"
#include "term/grid.hpp"

namespace wrenix::screen {

// The part of `rect` that lies inside the grid, so that its right and bottom edges can be
// computed without leaving the grid's 16-bit coordinates.
Rect clip_to_grid(const Rect& rect, const term::Grid& grid);

}  // namespace wrenix::screen
