#include "term/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "term/sequences.hpp"
#include "term/terminal_error.hpp"
#include "term/write_all.hpp"

namespace wrenix::term {
namespace {

using sequences::reset_colors;
using sequences::restore_meta_sends_escape;
using sequences::save_and_set_meta_sends_escape;
using sequences::show_cursor;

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

Terminal::Terminal(int output_fd) : output_fd_(output_fd), screen_(query_size(output_fd)) {
  write_or_throw(output_fd_, save_and_set_meta_sends_escape, "setting up the terminal");
}

Terminal::~Terminal() {
  std::string bytes(reset_colors);
  bytes += restore_meta_sends_escape;
  if (cursor_hidden_by_frame_) {
    bytes += show_cursor;
  }
  const int error = write_all(output_fd_, bytes);
  if (error != 0 && cursor_hidden_by_frame_) {
    const std::string message = std::string("Failed to show the cursor: ") +
                                TerminalError("writing to the terminal", error).what() + "\n";
    write_all(STDERR_FILENO, message);
  }
}

TerminalSize Terminal::size() const {
  return query_size(output_fd_);
}

void Terminal::draw(const std::function<void(Grid&)>& compose) {
  buffer_.clear();
  screen_.frame(size(), compose, buffer_);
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
