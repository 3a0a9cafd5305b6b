#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "document/editor_state.hpp"
#include "document/screen_layout.hpp"
#include "screen/palette.hpp"
#include "term/screen_writer.hpp"
#include "term/terminal_port.hpp"

namespace wrenix::bench {

// A terminal of a fixed size whose bytes go to /dev/null, and whose events are the keys
// typed into it beforehand.
class BenchScreen final : public term::TerminalPort {
 public:
  explicit BenchScreen(term::TerminalSize size);
  ~BenchScreen() override;
  BenchScreen(const BenchScreen&) = delete;
  BenchScreen& operator=(const BenchScreen&) = delete;
  BenchScreen(BenchScreen&&) = delete;
  BenchScreen& operator=(BenchScreen&&) = delete;

  // The keys the bytes decode to, all bytes having arrived, queued for next_event.
  void type(std::string_view key_bytes);

  term::TerminalSize size() override { return size_; }
  // Throws std::logic_error when nothing was typed.
  term::Event next_event() override;
  void draw(term::TerminalSize size, const std::function<void(term::Grid&)>& compose) override;
  void run_cursor_commands(std::span<const term::CursorCommand> commands) override;

  // What the main loop does with the screen in one turn, at the screen's size.
  void draw_frame(const document::EditorState& state, const document::ScreenLayout& layout);
  void place_cursor(const document::EditorState& state, const document::ScreenLayout& layout);

  // Bytes written since the last call.
  std::size_t take_bytes_written();

 private:
  void write_out();

  term::TerminalSize size_;
  term::ScreenWriter writer_;
  screen::Palette palette_;
  std::deque<term::Event> typed_;
  std::string buffer_;
  std::size_t bytes_written_ = 0;
  int null_fd_;
};

}  // namespace wrenix::bench
