/*
 * Stands in for the terminal so that frames can be measured without one. Output goes one way: draw
 * and run_cursor_commands empty a shared buffer, have the writer fill it, and write_out sends it
 * to /dev/null and adds its size to a running count. Input goes the other: type queues decoded
 * keys and next_event takes them out in order, so a key must be typed before a turn asks for it.
 */
#include "bench_screen.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "file/write_all.hpp"
#include "screen/cursor.hpp"
#include "screen/frame.hpp"
#include "term/key_decoder.hpp"

namespace wrenix::bench {

BenchScreen::BenchScreen(term::TerminalSize size)
    : size_(size), writer_(size), null_fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {
  // A throw here skips the destructor, so close is not called with the failed descriptor.
  if (null_fd_ < 0) {
    throw std::runtime_error("cannot open /dev/null");
  }
}

BenchScreen::~BenchScreen() {
  ::close(null_fd_);
}

void BenchScreen::type(std::string_view key_bytes) {
  for (const term::KeyEvent& key : term::decode_keys(key_bytes, true).events) {
    typed_.emplace_back(key);
  }
}

term::Event BenchScreen::next_event() {
  if (typed_.empty()) {
    throw std::logic_error("a turn waits for a key nobody typed");
  }
  term::Event event = typed_.front();
  typed_.pop_front();
  return event;
}

void BenchScreen::draw(term::TerminalSize size, const std::function<void(term::Grid&)>& compose) {
  buffer_.clear();
  writer_.frame(size, compose, buffer_);
  write_out();
}

void BenchScreen::run_cursor_commands(std::span<const term::CursorCommand> commands) {
  buffer_.clear();
  writer_.cursor_commands(commands, buffer_);
  write_out();
}

void BenchScreen::draw_frame(const document::EditorState& state,
                             const document::ScreenLayout& layout) {
  screen::draw_frame(*this, size_, state, palette_, layout);
}

void BenchScreen::place_cursor(const document::EditorState& state,
                               const document::ScreenLayout& layout) {
  screen::place_cursor(*this, state, layout);
}

std::size_t BenchScreen::take_bytes_written() {
  return std::exchange(bytes_written_, 0);
}

void BenchScreen::write_out() {
  if (file::write_all(null_fd_, buffer_) != 0) {
    throw std::runtime_error("cannot write to /dev/null");
  }
  // Reached only after a full write, so failed output is not counted.
  bytes_written_ += buffer_.size();
}

}  // namespace wrenix::bench
