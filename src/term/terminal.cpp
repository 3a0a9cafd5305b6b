#include "term/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "term/terminal_error.hpp"
#include "term/write_all.hpp"

namespace wrenix::term {
namespace {

constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";
constexpr std::string_view reset_colors = "\x1b[0m";
constexpr std::string_view clear_screen = "\x1b[2J";
constexpr std::string_view save_and_set_meta_sends_escape = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view restore_meta_sends_escape = "\x1b[?1036r";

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

Terminal::Terminal(int output_fd) : output_fd_(output_fd) {
  const TerminalSize now = query_size(output_fd_);
  previous_ = Grid(now.columns, now.rows);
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
  const TerminalSize now = size();
  buffer_.clear();
  buffer_ += hide_cursor;
  if (now.columns != previous_.width() || now.rows != previous_.height()) {
    // Reset first so that terminals erasing in the current background erase in the default.
    buffer_ += reset_colors;
    buffer_ += clear_screen;
    previous_ = Grid(now.columns, now.rows);
    writer_ = {};
  }
  if (next_.width() == now.columns && next_.height() == now.rows) {
    next_.fill(0, 0, now.columns, now.rows, Color::Default, Color::Default);
  } else {
    next_ = Grid(now.columns, now.rows);
  }
  compose(next_);
  write_frame_diff(previous_, next_, writer_, buffer_);
  // Set before writing: a write that fails part-way may already have hidden the cursor.
  cursor_hidden_by_frame_ = true;
  write_or_throw(output_fd_, buffer_, "drawing the frame");
  std::swap(previous_, next_);
}

void Terminal::run_cursor_commands(std::span<const CursorCommand> commands) {
  buffer_.clear();
  for (const CursorCommand& command : commands) {
    switch (command.kind) {
      case CursorCommand::Kind::MoveTo:
        move_cursor(command.column, command.row, writer_, buffer_);
        if (command.column >= previous_.width() || command.row >= previous_.height()) {
          // The terminal stops the cursor at its edge, short of where it was sent.
          writer_.cursor_x.reset();
          writer_.cursor_y.reset();
        }
        break;
      case CursorCommand::Kind::Show:
        buffer_ += show_cursor;
        break;
      case CursorCommand::Kind::Hide:
        buffer_ += hide_cursor;
        break;
    }
  }
  if (const int error = write_all(output_fd_, buffer_); error != 0) {
    throw TerminalError(describe(commands), error);
  }
}

}  // namespace wrenix::term
