#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "term/frame_writer.hpp"
#include "term/grid.hpp"

namespace wrenix::term {

struct TerminalSize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

struct CursorCommand {
  enum class Kind : std::uint8_t { MoveTo, Show, Hide };
  Kind kind = Kind::Show;
  std::uint16_t column = 0;
  std::uint16_t row = 0;
};

// The full-screen terminal's output without the terminal: it keeps the frame the screen
// shows and what is known of the cursor and the colours, and turns each new frame and each
// batch of cursor commands into the bytes that bring the screen there. No I/O.
class ScreenWriter {
 public:
  // The screen before the first frame: blank at this size, cursor and colours unknown.
  explicit ScreenWriter(TerminalSize size);

  // Lets `compose` fill a blank grid of `size` and appends the bytes of the frame to `out`:
  // hide the cursor, clear the screen first when the size changed, then the cells that
  // differ from the frame shown. The new frame counts as shown from then on.
  void frame(TerminalSize size, const std::function<void(Grid&)>& compose, std::string& out);

  // Appends the commands' bytes; a move to where the cursor already stands adds nothing.
  void cursor_commands(std::span<const CursorCommand> commands, std::string& out);

  // What the screen shows is no longer known: the next frame clears it and writes every cell.
  void forget();
  std::uint16_t height() const { return shown_.height(); }

 private:
  Grid shown_;
  // The grid being composed, kept to spare an allocation per frame.
  Grid next_;
  FrameWriterState writer_;
};

}  // namespace wrenix::term
