#pragma once

#include <string>

#include "e2e/harness/virtual_screen.hpp"
#include "term/cursor_position.hpp"
#include "term/grid.hpp"

namespace wrenix::support {

// The letter (color_letters) of a colour as the virtual screen gives it.
char color_letter(int screen_color);

// What a terminal's screen, read back through libvterm, shows other than `frame` with the
// cursor shown at `cursor`: a line for each cell that differs and one for the cursor, "" when
// nothing does. A cell whose grapheme terminals disagree on the width of is not compared (the
// writer places what follows it by an explicit move, so the cells after it are); the right
// half of a wide character is compared by its text alone, since libvterm leaves it the
// colours it had before. The cursor is expected where a terminal stops it, at its edges.
std::string screen_differences(const e2e::VirtualScreen& screen, const term::Grid& frame,
                               term::CursorPosition cursor);

}  // namespace wrenix::support
