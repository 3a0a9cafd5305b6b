#include "term/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "file/write_all.hpp"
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

void write_or_throw(int fd, std::string_view bytes, const char* operation) {
  if (const int error = write_all(fd, bytes); error != 0) {
    throw TerminalError(operation, error);
  }
}

// Moves what the terminal shows into its scrollback, so the first frame overwrites nothing:
// to the last row, then one line feed per row (raw output, so a line feed is just that).
std::string scroll_out(std::uint16_t rows) {
  std::string bytes(reset_colors);
  if (rows > 0) {
    bytes += sequences::csi;
    sequences::append_number(bytes, rows);
    bytes += ";1H";
    bytes.append(rows, '\n');
  }
  return bytes;
}

std::string_view verb(CursorCommand::Kind kind) {
  switch (kind) {
    case CursorCommand::Kind::MoveTo:
      return "moving";
    case CursorCommand::Kind::Show:
      return "showing";
    case CursorCommand::Kind::Hide:
      return "hiding";
  }
  return "using";
}

// "moving the cursor", "moving and showing the cursor", ...
std::string describe(std::span<const CursorCommand> commands) {
  std::vector<std::string_view> verbs;
  for (const CursorCommand& command : commands) {
    if (std::find(verbs.begin(), verbs.end(), verb(command.kind)) == verbs.end()) {
      verbs.push_back(verb(command.kind));
    }
  }
  std::string text;
  for (std::size_t i = 0; i < verbs.size(); ++i) {
    text += i == 0 ? "" : i + 1 == verbs.size() ? " and " : ", ";
    text += verbs[i];
  }
  return text + " the cursor";
}

}  // namespace

Terminal::Terminal(int output_fd)
    : output_fd_(output_fd), screen_(drawable_size(query_size(output_fd))) {
  const std::string bytes =
      std::string(save_and_set_meta_sends_escape) + scroll_out(query_size(output_fd_).rows);
  write_or_throw(output_fd_, bytes, "setting up the terminal");
}

Terminal::~Terminal() {
  if (given_back_) {
    return;
  }
  const int error = write_give_back();
  if (error != 0 && cursor_hidden_by_frame_) {
    const std::string message = std::string("Failed to show the cursor: ") +
                                TerminalError("writing to the terminal", error).what() + "\n";
    write_all(STDERR_FILENO, message);
  }
}

TerminalSize Terminal::size() const {
  return drawable_size(query_size(output_fd_));
}

void Terminal::give_back() {
  if (const int error = write_give_back(); error != 0) {
    throw TerminalError("giving the terminal back", error);
  }
  given_back_ = true;
}

void Terminal::take_again() {
  if (given_back_) {
    write_or_throw(output_fd_, save_and_set_meta_sends_escape, "setting up the terminal");
    given_back_ = false;
  }
  screen_.forget();
}

// The terminal's own height, not the clamped one, so that the cursor ends on its last row.
int Terminal::write_give_back() const {
  winsize size{};
  const std::uint16_t rows =
      ::ioctl(output_fd_, TIOCGWINSZ, &size) == 0 ? size.ws_row : screen_.height();
  return write_all(output_fd_, GiveBackBytes(rows).view());
}

void Terminal::draw(TerminalSize size, const std::function<void(Grid&)>& compose) {
  buffer_.clear();
  screen_.frame(size, compose, buffer_);
  // Set before writing: a write that fails part-way may already have hidden the cursor.
  cursor_hidden_by_frame_ = true;
  write_or_throw(output_fd_, buffer_, "drawing the frame");
}

void Terminal::run_cursor_commands(std::span<const CursorCommand> commands) {
  buffer_.clear();
  screen_.cursor_commands(commands, buffer_);
  if (const int error = write_all(output_fd_, buffer_); error != 0) {
    throw TerminalError(describe(commands), error);
  }
}

}  // namespace wrenix::term
