#pragma once

#include <functional>
#include <span>

#include "term/grid.hpp"
#include "term/key_event.hpp"
#include "term/screen_writer.hpp"

namespace wrenix::term {

// What one turn of the editor asks of a terminal. The editor's own terminal answers from the
// tty; the tests, the fuzzer and the benchmarks answer from memory.
class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  // The size to lay out and draw the next frame at; a turn reads it once, so that the layout
  // and the grid agree even while the terminal is being resized.
  virtual TerminalSize size() = 0;
  // Blocks until the next event.
  virtual Event next_event() = 0;
  // Lets `compose` fill a blank grid of `size` and shows it.
  virtual void draw(TerminalSize size, const std::function<void(Grid&)>& compose) = 0;
  // Runs the commands as one batch.
  virtual void run_cursor_commands(std::span<const CursorCommand> commands) = 0;

 protected:
  TerminalPort() = default;
  TerminalPort(const TerminalPort&) = default;
  TerminalPort& operator=(const TerminalPort&) = default;
  TerminalPort(TerminalPort&&) = default;
  TerminalPort& operator=(TerminalPort&&) = default;
};

}  // namespace wrenix::term
