#include "support/scripted_terminal.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "support/screen_check.hpp"
#include "term/key_decoder.hpp"

namespace wrenix::support {
namespace {

// libvterm keeps at least one cell; a frame without any draws nothing on it.
int at_least_one(std::uint16_t cells) {
  return std::max<int>(cells, 1);
}

}  // namespace

ScriptedTerminal::ScriptedTerminal(term::TerminalSize size, Screen screen)
    : size_(size), writer_(size) {
  if (screen == Screen::Checked) {
    screen_.emplace(at_least_one(size.columns), at_least_one(size.rows));
  }
}

void ScriptedTerminal::type(std::string_view key_bytes) {
  for (const term::KeyEvent& key : term::decode_keys(key_bytes, true).events) {
    push(key);
  }
}

void ScriptedTerminal::push(term::Event event) {
  events_.push_back({.event = event, .new_size = std::nullopt});
}

void ScriptedTerminal::resize(term::TerminalSize size) {
  events_.push_back({.event = term::ResizeEvent{}, .new_size = size});
}

void ScriptedTerminal::change_size_after_each_read(std::deque<term::TerminalSize> sizes) {
  sizes_after_reads_ = std::move(sizes);
}

void ScriptedTerminal::check_frames(std::function<void(const term::Grid&)> check) {
  check_frame_ = std::move(check);
}

std::size_t ScriptedTerminal::take_bytes_written() {
  return std::exchange(bytes_written_, 0);
}

term::TerminalSize ScriptedTerminal::size() {
  // The old size is answered before the next one replaces it: at 80x24 with 100x30 listed, the
  // first call gives 80x24, the second 100x30.
  const term::TerminalSize read = size_;
  if (!sizes_after_reads_.empty()) {
    size_ = sizes_after_reads_.front();
    sizes_after_reads_.pop_front();
  }
  return read;
}

term::Event ScriptedTerminal::next_event() {
  if (events_.empty()) {
    ran_out_ = true;
    return term::ResizeEvent{};
  }
  const Scripted next = events_.front();
  events_.pop_front();
  if (next.new_size) {
    size_ = *next.new_size;
  }
  return next.event;
}

void ScriptedTerminal::show(term::Grid& frame, term::CursorPosition cursor) {
  if (check_frame_) {
    check_frame_(frame);
  }
  last_frame_size_ = term::TerminalSize{frame.width(), frame.height()};
  last_cursor_move_ = cursor;
  bytes_.clear();
  writer_.show(frame, cursor, bytes_);
  bytes_written_ += bytes_.size();
  if (screen_) {
    check_screen(cursor);
  }
}

// The writer has taken the frame and left the grid shown before in its place, so the frame
// to hold the screen to is the one it keeps.
void ScriptedTerminal::check_screen(term::CursorPosition cursor) {
  const term::Grid& shown = writer_.shown();
  if (screen_->cols() != at_least_one(shown.width()) ||
      screen_->rows() != at_least_one(shown.height())) {
    // A terminal takes its new size before the program draws at it.
    screen_->resize(at_least_one(shown.width()), at_least_one(shown.height()));
  }
  screen_->feed(bytes_);
  if (shown.width() == 0 || shown.height() == 0) {
    return;
  }
  if (const std::string found = screen_differences(*screen_, shown, cursor); !found.empty()) {
    throw std::logic_error("the terminal does not show the frame:\n" + found + screen_->describe());
  }
}

}  // namespace wrenix::support
