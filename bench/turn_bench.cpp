// The main loop's own turn without the terminal and without the pause: draw the frame, place
// the cursor, then decode the key's bytes and dispatch the key, on a small and a huge document.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "loaded_documents.hpp"
#include "screen/cursor.hpp"
#include "screen/frame.hpp"
#include "screen/layout.hpp"
#include "screen/palette.hpp"
#include "screen_benchmarks.hpp"
#include "shell/turn.hpp"
#include "support/scripted_terminal.hpp"

namespace wrenix::bench {
namespace {

constexpr term::TerminalSize screen_size{80, 24};

const screen::Palette palette;

void turn(support::ScriptedTerminal& terminal, term::Grid& frame, document::EditorState& state,
          std::string_view key_bytes) {
  // Static, so the callable is built on the first turn and not again inside each timed one.
  static const shell::Pause no_pause = [] {};
  terminal.type(key_bytes);
  shell::run_turn(terminal, frame, state, palette, no_pause);
  // The bytes were typed just before the turn, so running out means they yielded no key for it;
  // throwing stops such a turn from being counted as a cheap one.
  if (terminal.ran_out()) {
    throw std::logic_error("a turn waited for a key nobody typed");
  }
}

// A key and the key that undoes it, so that every iteration starts where the first did.
struct KeyPair {
  const char* name;
  std::string_view key;
  std::string_view undo;
  bool at_last_row;  // the cursor on the pane's last row rather than its second
};

enum class Place { First, Middle, LastPage };

// Indexed by the numeric value of Place, so both lists must keep the same order.
constexpr const char* place_names[] = {"first_line", "middle", "last_page"};

void key_pair(benchmark::State& bench, document::EditorState& state, Place place,
              const KeyPair& pair) {
  const screen::ScreenLayout layout = screen::compute_layout(screen_size.columns, screen_size.rows);
  const std::uint64_t rows = screen::visible_rows(layout);
  const std::uint64_t lines = state.lines.size();
  // The last page starts a pane's height before the end: 100 lines with 22 visible rows give 78.
  // The min keeps the unsigned subtraction from wrapping when the document is shorter than the
  // pane: 5 lines give 0.
  state.scroll_offset = place == Place::First    ? 0
                        : place == Place::Middle ? lines / 2
                                                 : lines - std::min(lines, rows);
  state.cursor_row = pair.at_last_row ? rows - 1 : 1;
  state.cursor_col = 10;
  support::ScriptedTerminal terminal(screen_size, support::ScriptedTerminal::Screen::Unchecked);
  term::Grid frame;
  // The first frame is drawn and shown before timing starts, and its bytes are taken out, so the
  // counters cover the loop's turns alone.
  screen::draw_frame(frame, screen_size, state, palette, layout);
  terminal.show(frame, screen::cursor_position(state, layout));
  terminal.take_bytes_written();
  for (auto _ : bench) {
    turn(terminal, frame, state, pair.key);
    turn(terminal, frame, state, pair.undo);
  }
  // Each iteration plays two turns, and the inverted rate is time per turn: 1000 iterations in
  // 0.004 s are 500,000 turns a second, shown as 2 microseconds.
  bench.counters["turn_seconds"] = benchmark::Counter(
      2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Halved for the two turns, then averaged over the iterations: 60,000 bytes in 1000 iterations
  // are 30 a turn.
  bench.counters["bytes_per_turn"] = benchmark::Counter(
      static_cast<double>(terminal.take_bytes_written()) / 2, benchmark::Counter::kAvgIterations);
}

constexpr KeyPair key_pairs[] = {
    {"type_and_backspace", "x", "\x7f", false},
    {"enter_and_backspace_join", "\r", "\x7f", false},
    {"down_at_last_row_and_ctrl_up", "\x1b[B", "\x1b[1;5A", true},
    {"ctrl_down_and_ctrl_up", "\x1b[1;5B", "\x1b[1;5A", false},
};

}  // namespace

void register_turn_benchmarks(const std::filesystem::path& inputs, const InputSet& set) {
  for (const KeyPair& pair : key_pairs) {
    for (const Input& input : {set.hundred_lines, set.huge}) {
      for (const Place place : {Place::First, Place::Middle, Place::LastPage}) {
        const std::string name = std::string("turn/") + pair.name + "/" + input.name + "/" +
                                 place_names[static_cast<int>(place)];
        document::EditorState* state = &loaded_state(inputs / input.name);
        // The lambda runs after these loops have ended. The captured pair refers to an element of
        // the static array, which is still there then; input is a loop-local copy and must not be
        // captured by reference.
        benchmark::RegisterBenchmark(name.c_str(), [state, place, &pair](benchmark::State& bench) {
          key_pair(bench, *state, place, pair);
        })->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace wrenix::bench
