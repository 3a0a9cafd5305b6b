#pragma once

#include <cstddef>
#include <string>

#include "document/editor_state.hpp"
#include "document/screen_layout.hpp"
#include "screen/palette.hpp"
#include "term/screen_writer.hpp"

namespace wrenix::bench {

// What the main loop does with the screen in one turn (draw_frame, then place_cursor), with
// the bytes written to /dev/null instead of a terminal.
class BenchScreen {
 public:
  explicit BenchScreen(term::TerminalSize size);
  ~BenchScreen();
  BenchScreen(const BenchScreen&) = delete;
  BenchScreen& operator=(const BenchScreen&) = delete;

  void draw_frame(const document::EditorState& state, const document::ScreenLayout& layout);
  void place_cursor(const document::EditorState& state, const document::ScreenLayout& layout);

  term::TerminalSize size() const { return size_; }
  // Bytes written since the last call.
  std::size_t take_bytes_written();

 private:
  void write_out();

  term::TerminalSize size_;
  term::ScreenWriter writer_;
  screen::Palette palette_;
  std::string buffer_;
  std::size_t bytes_written_ = 0;
  int null_fd_;
};

}  // namespace wrenix::bench
