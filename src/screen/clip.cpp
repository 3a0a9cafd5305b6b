/*
 * Cuts a rectangle down to the grid's bounds; one starting past an edge comes out zero wide or
 * high.
 */
#include "screen/clip.hpp"

#include <algorithm>

namespace wrenix::screen {

Rect clip_to_grid(const Rect& rect, const term::Grid& grid) {
  const std::uint16_t x = std::min(rect.x, grid.width());
  const std::uint16_t y = std::min(rect.y, grid.height());
  return {x, y, std::min<std::uint16_t>(rect.width, grid.width() - x),
          std::min<std::uint16_t>(rect.height, grid.height() - y)};
}

}  // namespace wrenix::screen
