// Composing and writing whole frames: draw_frame's work at 80x24 and 500x200.

#include <benchmark/benchmark.h>

#include <string>

#include "loaded_documents.hpp"
#include "screen/cursor.hpp"
#include "screen/frame.hpp"
#include "screen/layout.hpp"
#include "screen/palette.hpp"
#include "screen_benchmarks.hpp"
#include "support/scripted_terminal.hpp"

namespace wrenix::bench {
namespace {

constexpr term::TerminalSize small_screen{80, 24};
constexpr term::TerminalSize large_screen{500, 200};

std::string screen_name(term::TerminalSize size) {
  return std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

// Callers pair this layout with a terminal of the same size, since draw takes the size from the
// terminal but the layout from its caller.
screen::ScreenLayout layout_of(term::TerminalSize size) {
  return screen::compute_layout(size.columns, size.rows);
}

// What the main loop's turn does with the frame, at the terminal's size, the cursor placed.
// `frame` is the grid the frames are composed in.
void draw(support::ScriptedTerminal& terminal, term::Grid& frame,
          const document::EditorState& state, const screen::ScreenLayout& layout) {
  // Built once, on the first call, so later frames don't pay for making a palette.
  static const screen::Palette palette;
  screen::draw_frame(frame, terminal.current_size(), state, palette, layout);
  terminal.show(frame, screen::cursor_position(state, layout));
}

// Takes the total over all iterations, and kAvgIterations divides it by their number: 500 frames
// of 40 bytes come in as 20000 and are reported as 40.
void count_frames(benchmark::State& bench, std::size_t bytes) {
  bench.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// The UTF-8 of every cell of the frame: the least that could show it.
std::size_t cell_bytes(const document::EditorState& state, term::TerminalSize size) {
  term::Grid grid(size.columns, size.rows);
  screen::compose_frame(grid, state, screen::Palette{}, layout_of(size));
  std::size_t bytes = 0;
  for (std::uint16_t y = 0; y < grid.height(); ++y) {
    for (std::uint16_t x = 0; x < grid.width(); ++x) {
      // Counts bytes, not characters, so an "é" stored as one code point adds 2. Colours and
      // cursor movement add nothing, which is what makes the sum a floor.
      bytes += grid.text(x, y).size();
    }
  }
  return bytes;
}

// The first frame of a run: every cell written onto a screen the writer knows nothing of.
void first_frame(benchmark::State& bench, document::EditorState& state, term::TerminalSize size) {
  // The document is shared with the other benchmarks and keeps its state between runs, so each
  // benchmark sets the view it starts from.
  state.scroll_offset = 0;
  std::size_t bytes = 0;
  for (auto _ : bench) {
    // The terminal and grid are made anew in each iteration, because a terminal that had already
    // shown a frame would no longer stand for a first one. Making them is therefore part of the
    // measured time.
    support::ScriptedTerminal terminal(size, support::ScriptedTerminal::Screen::Unchecked);
    term::Grid frame;
    draw(terminal, frame, state, layout_of(size));
    bytes += terminal.take_bytes_written();
  }
  count_frames(bench, bytes);
  // How many bytes are written for each byte of visible text. Ten frames of 3840 bytes over 1920
  // cell bytes give 20, which averaging over the iterations turns into 2. The extra compose in
  // cell_bytes runs after the timed loop.
  bench.counters["bytes_per_cell_byte"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(cell_bytes(state, size)),
                         benchmark::Counter::kAvgIterations);
}

// Frames that alternate between two views with different lines on every row, as after
// scrolling a whole page.
void every_row_changes(benchmark::State& bench, document::EditorState& state,
                       term::TerminalSize size) {
  support::ScriptedTerminal terminal(size, support::ScriptedTerminal::Screen::Unchecked);
  term::Grid frame;
  const screen::ScreenLayout layout = layout_of(size);
  const std::uint64_t page = size.rows;
  state.scroll_offset = 0;
  draw(terminal, frame, state, layout);
  // Drops the byte count of the opening full frame, so that only the changes made in the loop are
  // reported.
  terminal.take_bytes_written();
  std::size_t bytes = 0;
  for (auto _ : bench) {
    // Flips between 0 and page: at 24 rows, 24 - 0 = 24, then 24 - 24 = 0. The values are
    // unsigned, so this relies on the offset having been set to 0 before the loop.
    state.scroll_offset = page - state.scroll_offset;
    draw(terminal, frame, state, layout);
    bytes += terminal.take_bytes_written();
  }
  state.scroll_offset = 0;
  count_frames(bench, bytes);
}

// Frames that differ in one cell: the minibuffer shows one character, then none.
void one_cell_changes(benchmark::State& bench, document::EditorState& state,
                      term::TerminalSize size) {
  support::ScriptedTerminal terminal(size, support::ScriptedTerminal::Screen::Unchecked);
  term::Grid frame;
  const screen::ScreenLayout layout = layout_of(size);
  state.scroll_offset = 0;
  draw(terminal, frame, state, layout);
  terminal.take_bytes_written();
  std::size_t bytes = 0;
  for (auto _ : bench) {
    if (state.minibuffer.empty()) {
      state.minibuffer.push_back('x');
    } else {
      state.minibuffer.clear();
    }
    draw(terminal, frame, state, layout);
    bytes += terminal.take_bytes_written();
  }
  // An odd number of iterations ends with the 'x' still there. Clearing it keeps it out of the
  // other benchmarks on this document, which reset only the scroll offset.
  state.minibuffer.clear();
  count_frames(bench, bytes);
}

}  // namespace

void register_frame_benchmarks(const std::filesystem::path& inputs, const InputSet& set) {
  // Loading happens at registration, outside any timing. The benchmarks run after this function
  // has returned, so they depend on loaded_state keeping its documents for the rest of the run.
  document::EditorState& ascii = loaded_state(inputs / set.screen_ascii.name);
  document::EditorState& multi_byte = loaded_state(inputs / set.screen_multi_byte.name);
  document::EditorState& cjk = loaded_state(inputs / set.screen_cjk.name);
  document::EditorState& ambiguous = loaded_state(inputs / set.screen_ambiguous.name);
  using Case = void (*)(benchmark::State&, document::EditorState&, term::TerminalSize);
  const struct {
    const char* name;
    Case run;
  } cases[] = {{"first_frame", first_frame},
               {"every_row_changes", every_row_changes},
               {"one_cell_changes", one_cell_changes}};
  // Three cases, two sizes and four documents make 24 benchmarks, with names such as
  // "frame/first_frame/80x24/ascii".
  for (const auto& c : cases) {
    for (const term::TerminalSize size : {small_screen, large_screen}) {
      for (const auto& document :
           {std::pair<const char*, document::EditorState*>{"ascii", &ascii},
            std::pair<const char*, document::EditorState*>{"multi_byte", &multi_byte},
            std::pair<const char*, document::EditorState*>{"cjk", &cjk},
            std::pair<const char*, document::EditorState*>{"ambiguous", &ambiguous}}) {
        std::string name = std::string("frame/") + c.name;
        name += '/';
        name += screen_name(size);
        name += '/';
        name += document.first;
        // Captures copies of the function pointer, document pointer and size, as the loop
        // variables are gone by the time the benchmark runs.
        benchmark::RegisterBenchmark(name.c_str(), [run = c.run, state = document.second,
                                                    size](benchmark::State& bench) {
          run(bench, *state, size);
        })->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace wrenix::bench
