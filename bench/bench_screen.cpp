#include "bench_screen.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <utility>

#include "file/write_all.hpp"
#include "screen/cursor.hpp"
#include "screen/frame.hpp"

namespace wrenix::bench {

BenchScreen::BenchScreen(term::TerminalSize size)
    : size_(size), writer_(size), null_fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {
  if (null_fd_ < 0) {
    throw std::runtime_error("cannot open /dev/null");
  }
}

BenchScreen::~BenchScreen() {
  ::close(null_fd_);
}

void BenchScreen::draw_frame(const document::EditorState& state,
                             const document::ScreenLayout& layout) {
  buffer_.clear();
  writer_.frame(
      size_, [&](term::Grid& grid) { screen::compose_frame(grid, state, palette_, layout); },
      buffer_);
  write_out();
}

void BenchScreen::place_cursor(const document::EditorState& state,
                               const document::ScreenLayout& layout) {
  const screen::CursorPosition at = screen::cursor_position(state, layout);
  const std::array commands{
      term::CursorCommand{
          .kind = term::CursorCommand::Kind::MoveTo, .column = at.column, .row = at.row},
      term::CursorCommand{.kind = term::CursorCommand::Kind::Show},
  };
  buffer_.clear();
  writer_.cursor_commands(commands, buffer_);
  write_out();
}

std::size_t BenchScreen::take_bytes_written() {
  return std::exchange(bytes_written_, 0);
}

void BenchScreen::write_out() {
  if (file::write_all(null_fd_, buffer_) != 0) {
    throw std::runtime_error("cannot write to /dev/null");
  }
  bytes_written_ += buffer_.size();
}

}  // namespace wrenix::bench
