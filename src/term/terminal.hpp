#pragma once

#include <string>
#include <string_view>

#include "file/file_descriptor.hpp"
#include "term/cursor_position.hpp"
#include "term/grid.hpp"
#include "term/screen_writer.hpp"
#include "term/terminal_size.hpp"

namespace wrenix::term {

// The full-screen terminal object on an output file descriptor. It keeps the previous
// frame so that each frame writes only the cells that changed, and it remembers whether it
// has hidden the cursor. Its destructor (the release) gives the terminal back (GiveBackBytes:
// colours reset, metaSendsEscape restored, the cursor shown on a fresh line below the frame),
// waiting at most give_back_patience for the terminal to take the bytes, and writing
// "Failed to show the cursor: {}\n" to standard error if that fails after a frame hid the
// cursor (but not when the terminal only stopped taking output).
//
// The bytes go out through an open file of the terminal's own, non-blocking, so that no write
// can hang and the open file the shell shares keeps its flags. Every wait for the terminal to
// take bytes also watches `stop_fd`: once it is readable (an ending signal arrived), nothing
// more is written until the release, and the call returns as if done.
class Terminal {
 public:
  // Reads the size, asks xterm to send Alt+key as ESC key and scrolls what the screen shows
  // into the scrollback. Throws TerminalError.
  explicit Terminal(int output_fd, int stop_fd = -1);
  ~Terminal();

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The size frames are drawn at (see drawable_size).
  // Throws TerminalError("querying the terminal size", errno).
  TerminalSize size() const;

  // Gives the terminal back as the release does, before the process stops.
  // Throws TerminalError("giving the terminal back", errno).
  void give_back();
  // Where the bytes go, for the crash guard.
  int output_fd() const { return output_fd_; }
  // After give_back(), or after another program may have written to the screen: sets
  // metaSendsEscape again if it was given back, and draws the next frame whole on a cleared
  // screen. Throws TerminalError("setting up the terminal", errno).
  void take_again();

  // In one write: hides the cursor, clears the screen (ED 2) first when `frame` has a size
  // other than the last frame's, writes the cells that differ from the previous frame, then
  // shows the cursor at `cursor`. Records that the cursor was hidden; keeps `frame` and leaves the
  // previous frame in its place (ScreenWriter::show).
  // Throws TerminalError("drawing the frame", errno).
  void show(Grid& frame, CursorPosition cursor);

  // Hides the cursor where it stands. Does not touch the hidden-cursor record.
  // Throws TerminalError("hiding the cursor", errno).
  void hide_cursor();

 private:
  // The terminal opened again, where it could be; output_fd_ is then its descriptor.
  file::FileDescriptor own_output_;
  int output_fd_;
  int stop_fd_;
  // Before the first frame the screen counts as blank at the size at creation.
  ScreenWriter screen_;
  // The operation is a view, made a string only for the error: nothing may run out of memory
  // between a frame the writer counts as shown and its write.
  void write_or_throw(std::string_view bytes, std::string_view operation) const;
  // At the end, bounded and whatever signal arrived; otherwise stopped as every other write
  // (ECANCELED).
  int write_give_back(bool at_end) const;

  bool cursor_hidden_by_frame_ = false;
  bool given_back_ = false;
  std::string buffer_;
};

}  // namespace wrenix::term
