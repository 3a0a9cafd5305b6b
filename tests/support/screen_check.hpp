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
// nothing does. A grapheme whose width terminals disagree on is not compared, nor the cells
// after it that a terminal may draw it over (two for each of its code points, its own
// included); the writer places what follows by an explicit move, so the rest of the row is.
// The right half of a wide character is compared by its text alone, since libvterm leaves it
// the colours it had before. The cursor is expected where a terminal stops it, at its edges.
std::string screen_differences(const e2e::VirtualScreen& screen, const term::Grid& frame,
                               term::CursorPosition cursor);

}  // namespace wrenix::support
