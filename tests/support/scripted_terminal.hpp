#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/harness/virtual_screen.hpp"
#include "term/cursor_position.hpp"
#include "term/grid.hpp"
#include "term/key_event.hpp"
#include "term/screen_writer.hpp"
#include "term/terminal_port.hpp"
#include "term/terminal_size.hpp"

namespace wrenix::support {

// A terminal that answers the editor's own turn from a script instead of a tty: the events
// queued, and a size that changes as a queued resize is handed out. Its frames go through the
// editor's ScreenWriter, so the bytes a turn would write are counted. Checked, it feeds them to
// a terminal emulator and, after each frame, holds what its screen shows to the frame and the
// cursor (screen_differences), throwing std::logic_error where they differ: a test fails, a
// fuzz run stops.
class ScriptedTerminal final : public term::TerminalPort {
 public:
  // Unchecked for the benchmarks, which time the turn alone, and the session fuzzer.
  enum class Screen : std::uint8_t { Checked, Unchecked };
  explicit ScriptedTerminal(term::TerminalSize size, Screen screen = Screen::Checked);

  // Queues the keys the bytes decode to, all bytes having arrived.
  void type(std::string_view key_bytes);
  void push(term::Event event);
  // Queues a ResizeEvent; size() answers `size` once it is handed out.
  void resize(term::TerminalSize size);
  // A terminal resized while a turn runs: after each read of size() the size becomes the next
  // of these, with no event.
  void change_size_after_each_read(std::deque<term::TerminalSize> sizes);
  // Runs on each frame the terminal is given to show.
  void check_frames(std::function<void(const term::Grid&)> check);

  // The size now, read without counting as a turn's read.
  term::TerminalSize current_size() const { return size_; }
  std::size_t events_left() const { return events_.size(); }
  // Whether a turn asked for an event past the script's end; it got a resize to the size it
  // had, which draws the screen once more and changes nothing.
  bool ran_out() const { return ran_out_; }
  std::optional<term::TerminalSize> last_frame_size() const { return last_frame_size_; }
  // Where the last frame showed the cursor.
  std::optional<term::CursorPosition> last_cursor_move() const { return last_cursor_move_; }
  // Bytes written since the last call.
  std::size_t take_bytes_written();

  term::TerminalSize size() override;
  term::Event next_event() override;
  void show(term::Grid& frame, term::CursorPosition cursor) override;

 private:
  struct Scripted {
    term::Event event;
    std::optional<term::TerminalSize> new_size;
  };

  void check_screen(term::CursorPosition cursor);

  term::TerminalSize size_;
  std::deque<Scripted> events_;
  std::deque<term::TerminalSize> sizes_after_reads_;
  std::function<void(const term::Grid&)> check_frame_;
  bool ran_out_ = false;
  std::optional<term::TerminalSize> last_frame_size_;
  std::optional<term::CursorPosition> last_cursor_move_;
  term::ScreenWriter writer_;
  std::optional<e2e::VirtualScreen> screen_;
  std::string bytes_;
  std::size_t bytes_written_ = 0;
};

}  // namespace wrenix::support
