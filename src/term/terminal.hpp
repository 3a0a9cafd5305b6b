#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "term/grid.hpp"
#include "term/screen_writer.hpp"

namespace wrenix::term {

// The full-screen terminal object on an output file descriptor. It keeps the previous
// frame so that each frame writes only the cells that changed, and it remembers whether it
// has hidden the cursor: its destructor (the release) shows the cursor again in that case,
// after resetting the colours, writing "Failed to show the cursor: {}\n" to standard error
// if that fails.
class Terminal {
 public:
  // Reads the size and asks xterm to send Alt+key as ESC key; writes nothing visible.
  // Throws TerminalError.
  explicit Terminal(int output_fd);
  ~Terminal();

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Throws TerminalError("querying the terminal size", errno).
  TerminalSize size() const;

  // Re-reads the size; on a change resizes the frames and clears the screen (ED 2). Then
  // lets `compose` fill a blank grid of the whole screen, writes the cells that differ from
  // the previous frame in one buffered write, hides the cursor and records that, keeps the
  // frame and flushes. Throws TerminalError("drawing the frame", errno).
  void draw(const std::function<void(Grid&)>& compose);

  // Writes the commands as one batch and flushes; a move to where the cursor already stands
  // writes nothing. Does not touch the hidden-cursor record.
  // Throws TerminalError("moving and showing the cursor", errno) and the like.
  void run_cursor_commands(std::span<const CursorCommand> commands);

 private:
  int output_fd_;
  // Before the first frame the screen counts as blank at the size at creation.
  ScreenWriter screen_;
  bool cursor_hidden_by_frame_ = false;
  std::string buffer_;
};

}  // namespace wrenix::term
