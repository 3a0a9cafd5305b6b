#pragma once

#include <string>
#include <vector>

#include "term/grid.hpp"

namespace wrenix::screen {

// A grid as golden text for assertions: each row's graphemes (the right half of a wide one
// adds nothing, so the text lines up in a monospaced font), and one letter per cell for the
// foreground and the background colour: k r g y b m c w for colours 0-7, the same in capitals
// for the bright 8-15 (W is white, M light magenta), '.' for the terminal's default.
struct GridPicture {
  std::vector<std::string> text;
  std::vector<std::string> fg;
  std::vector<std::string> bg;
};

GridPicture picture_of(const term::Grid& grid);

}  // namespace wrenix::screen
