#pragma once

#include "term/terminal_size.hpp"

namespace wrenix::term {

// The size frames are drawn at: the terminal's own, clamped to what a grid can sensibly hold
// (10,000 columns, 10,000 rows, 16 million cells), so that no window size ends the run.
TerminalSize drawable_size(TerminalSize size);

}  // namespace wrenix::term
