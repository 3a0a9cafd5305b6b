#pragma once

#include "term/cursor_position.hpp"
#include "term/grid.hpp"
#include "term/key_event.hpp"
#include "term/terminal_size.hpp"

namespace wrenix::term {

// What one turn of the editor asks of a terminal. The editor's own terminal answers from the
// tty; the tests, the fuzzer and the benchmarks answer from memory.
class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  // The size to lay out and compose the next frame at; a turn reads it once, so that the
  // layout and the grid agree even while the terminal is being resized.
  virtual TerminalSize size() = 0;
  // Blocks until the next event.
  virtual Event next_event() = 0;
  // Shows the composed `frame`, then the cursor at `cursor`, in one write: the terminal takes
  // the turn's output whole, so that nothing reading it (a multiplexer, a slow link) catches
  // the screen between the frame and its cursor. The port may keep `frame` and leave in its
  // place a grid of any size and cells, for the next frame to be composed over.
  virtual void show(Grid& frame, CursorPosition cursor) = 0;

 protected:
  TerminalPort() = default;
  TerminalPort(const TerminalPort&) = default;
  TerminalPort& operator=(const TerminalPort&) = default;
  TerminalPort(TerminalPort&&) = default;
  TerminalPort& operator=(TerminalPort&&) = default;
};

}  // namespace wrenix::term
