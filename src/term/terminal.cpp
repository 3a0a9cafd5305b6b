#include "term/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "file/write_all.hpp"
#include "term/bounded_output.hpp"
#include "term/drawable_size.hpp"
#include "term/give_back.hpp"
#include "term/sequences.hpp"
#include "term/terminal_error.hpp"

namespace wrenix::term {
namespace {

using file::write_all;
using sequences::reset_colors;
using sequences::save_and_set_meta_sends_escape;

TerminalSize query_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) {
    throw TerminalError("querying the terminal size", errno);
  }
  return {size.ws_col, size.ws_row};
}

// Moves what the terminal shows into its scrollback, so the first frame overwrites nothing:
// to the last row, then one line feed per row (raw output, so a line feed is just that).
std::string scroll_out(std::uint16_t rows) {
  std::string bytes(reset_colors);
  if (rows > 0) {
    bytes += sequences::csi;
    sequences::append_number(bytes, rows);
    bytes += sequences::parameter_separator;
    sequences::append_number(bytes, 1);
    bytes += sequences::cursor_position;
    bytes.append(rows, sequences::line_feed);
  }
  return bytes;
}

}  // namespace

// A terminal owned by another user (after su) cannot be opened again: its descriptor is used
// as it is, and an ending signal still interrupts a blocking write to it.
Terminal::Terminal(int output_fd, int stop_fd)
    : own_output_(open_again_nonblocking(output_fd)),
      output_fd_(own_output_.get() >= 0 ? own_output_.get() : output_fd),
      stop_fd_(stop_fd),
      screen_(drawable_size(query_size(output_fd))) {
  const std::string bytes =
      std::string(save_and_set_meta_sends_escape) + scroll_out(query_size(output_fd_).rows);
  write_or_throw(bytes, "setting up the terminal");
}

Terminal::~Terminal() {
  const int error = given_back_ ? 0 : write_give_back(true);
  // A terminal that stopped taking output would not take the message either.
  if (error != 0 && error != ETIMEDOUT && cursor_hidden_by_frame_) {
    const std::string message = std::string("Failed to show the cursor: ") +
                                TerminalError("writing to the terminal", error).what() + "\n";
    write_to_standard_error(message);
  }
}

// Stopped by an ending signal, the write counts as done: the event reader hands the signal
// out next, and the run ends.
void Terminal::write_or_throw(std::string_view bytes, std::string_view operation) const {
  const int error = write_all(output_fd_, bytes, {.stop_fd = stop_fd_}).value();
  if (error != 0 && error != ECANCELED) {
    throw TerminalError(std::string(operation), error);
  }
}

TerminalSize Terminal::size() const {
  return drawable_size(query_size(output_fd_));
}

// Stopped part-way by an ending signal, the bytes are not all out: the release writes them
// again.
void Terminal::give_back() {
  const int error = write_give_back(false);
  if (error != 0 && error != ECANCELED) {
    throw TerminalError("giving the terminal back", error);
  }
  given_back_ = error == 0;
}

void Terminal::take_again() {
  if (given_back_) {
    given_back_ = false;
    write_or_throw(save_and_set_meta_sends_escape, "setting up the terminal");
  }
  screen_.forget();
}

// The terminal's own height, not the clamped one, so that the cursor ends on its last row.
int Terminal::write_give_back(bool at_end) const {
  winsize size{};
  const std::uint16_t rows =
      ::ioctl(output_fd_, TIOCGWINSZ, &size) == 0 ? size.ws_row : screen_.height();
  return write_all(output_fd_, GiveBackBytes(rows).view(),
                   at_end ? file::WriteWaits{.limit = give_back_patience}
                          : file::WriteWaits{.stop_fd = stop_fd_})
      .value();
}

void Terminal::show(Grid& frame, CursorPosition cursor) {
  buffer_.clear();
  screen_.show(frame, cursor, buffer_);
  // Set before writing: a write that fails part-way may already have hidden the cursor.
  cursor_hidden_by_frame_ = true;
  given_back_ = false;
  write_or_throw(buffer_, "drawing the frame");
}

void Terminal::hide_cursor() {
  given_back_ = false;
  write_or_throw(sequences::hide_cursor, "hiding the cursor");
}

}  // namespace wrenix::term
