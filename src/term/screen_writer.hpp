#pragma once

#include <cstdint>
#include <string>

#include "term/cursor_position.hpp"
#include "term/frame_writer.hpp"
#include "term/grid.hpp"
#include "term/terminal_size.hpp"

namespace wrenix::term {

// The full-screen terminal's output without the terminal: it keeps the frame the screen
// shows and what is known of the cursor and the colours, and turns each new frame and the
// cursor's place into the bytes that bring the screen there. No I/O.
class ScreenWriter {
 public:
  // The screen before the first frame: blank at this size, cursor and colours unknown.
  explicit ScreenWriter(TerminalSize size);

  // Appends to `out` the bytes that bring the screen to `frame` and show the cursor at
  // `cursor`: hide the cursor, clear the screen first when the size changed, then the cells
  // that differ from the frame shown, then the move (none where the cursor already stands)
  // and the cursor shown. `frame` counts as shown from then on: the
  // writer keeps it and leaves in its place the grid shown before, for the next frame to be
  // composed over, which spares an allocation per frame. Out of memory it throws
  // std::bad_alloc, and the next frame is written whole.
  void show(Grid& frame, CursorPosition cursor, std::string& out);

  // What the screen shows is no longer known: the next frame clears it and writes every cell.
  void forget();
  std::uint16_t height() const { return shown_.height(); }
  // The frame the screen shows, as far as the writer knows.
  const Grid& shown() const { return shown_; }

 private:
  void bring_to(Grid& frame, CursorPosition cursor, std::string& out);
  void move_cursor_to(CursorPosition cursor, std::string& out);

  Grid shown_;
  FrameWriterState writer_;
};

}  // namespace wrenix::term
