/*
 * Plays a terminal from queues: typed keys, pushed events and resizes are appended, then handed
 * out in order, while the size answered changes with a queued resize or from a list of scripted
 * sizes. A frame to show is first given to the check, if there is one, then its size and last
 * cursor target are noted, and a real ScreenWriter encodes it so that its bytes can be counted.
 */
#include "support/scripted_terminal.hpp"

#include <utility>

#include "term/key_decoder.hpp"

namespace wrenix::support {

ScriptedTerminal::ScriptedTerminal(term::TerminalSize size) : size_(size), writer_(size) {}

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

void ScriptedTerminal::show(term::Grid& frame, std::span<const term::CursorCommand> cursor) {
  if (check_frame_) {
    check_frame_(frame);
  }
  last_frame_size_ = term::TerminalSize{frame.width(), frame.height()};
  for (const term::CursorCommand& command : cursor) {
    if (command.kind == term::CursorCommand::Kind::MoveTo) {
      last_cursor_move_ = screen::CursorPosition{command.column, command.row};
    }
  }
  // Holds one frame only; the running total is kept in bytes_written_.
  bytes_.clear();
  writer_.show(frame, cursor, bytes_);
  bytes_written_ += bytes_.size();
}

}  // namespace wrenix::support
