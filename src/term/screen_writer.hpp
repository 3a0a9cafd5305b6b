#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "term/cursor_command.hpp"
#include "term/frame_writer.hpp"
#include "term/grid.hpp"
#include "term/terminal_size.hpp"

namespace wrenix::term {

// The full-screen terminal's output without the terminal: it keeps the frame the screen
// shows and what is known of the cursor and the colours, and turns each new frame and each
// batch of cursor commands into the bytes that bring the screen there. No I/O.
class ScreenWriter {
 public:
  // The screen before the first frame: blank at this size, cursor and colours unknown.
  explicit ScreenWriter(TerminalSize size);

  // Appends to `out` the bytes that bring the screen to `frame` and place the cursor: hide
  // the cursor, clear the screen first when the size changed, then the cells that differ from
  // the frame shown, then the cursor commands. `frame` counts as shown from then on: the
  // writer keeps it and leaves in its place the grid shown before, for the next frame to be
  // composed over, which spares an allocation per frame. Out of memory it throws
  // std::bad_alloc, and the next frame is written whole.
  void show(Grid& frame, std::span<const CursorCommand> cursor, std::string& out);

  // Appends the commands' bytes; a move to where the cursor already stands adds nothing.
  void cursor_commands(std::span<const CursorCommand> commands, std::string& out);

  // What the screen shows is no longer known: the next frame clears it and writes every cell.
  void forget();
  std::uint16_t height() const { return shown_.height(); }

 private:
  void bring_to(Grid& frame, std::span<const CursorCommand> cursor, std::string& out);

  Grid shown_;
  FrameWriterState writer_;
};

}  // namespace wrenix::term
