#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document/editing.hpp"
#include "document/load.hpp"
#include "document/movement.hpp"
#include "document/start_state.hpp"
#include "generated_files.hpp"
#include "peak_rss.hpp"

namespace wrenix::bench {
namespace {

using document::EditorState;

constexpr std::size_t kib = std::size_t{1} << 10;
constexpr std::size_t mib = std::size_t{1} << 20;
constexpr std::size_t gib = std::size_t{1} << 30;

constexpr TextKind ascii_short{Alphabet::Ascii, LineShape::Short};
constexpr TextKind multi_byte_short{Alphabet::MultiByte, LineShape::Short};
constexpr TextKind ascii_long{Alphabet::Ascii, LineShape::Long};
constexpr TextKind multi_byte_long{Alphabet::MultiByte, LineShape::Long};

void add_sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("file_bytes")->Arg(kib)->Arg(mib)->Arg(64 * mib)->Arg(gib);
  b->Unit(benchmark::kMillisecond);
}

void load_document(benchmark::State& state, TextKind kind) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string& path = generated_file(size, kind);
  std::ostringstream diagnostics;
  std::size_t lines = 0;
  reset_peak_rss();
  for (auto _ : state) {
    document::LoadedDocument loaded = document::load_document(path, diagnostics);
    lines = loaded.lines.size();
    benchmark::DoNotOptimize(loaded);
    // The editor's first frame does not wait for a document to be freed.
    state.PauseTiming();
    loaded = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["peak_rss_per_file_byte"] =
      static_cast<double>(peak_rss_bytes()) / static_cast<double>(size);
}
BENCHMARK_CAPTURE(load_document, ascii_short, ascii_short)->Apply(add_sizes);
BENCHMARK_CAPTURE(load_document, multi_byte_short, multi_byte_short)->Apply(add_sizes);
BENCHMARK_CAPTURE(load_document, ascii_long, ascii_long)->Apply(add_sizes);
BENCHMARK_CAPTURE(load_document, multi_byte_long, multi_byte_long)->Apply(add_sizes);

// What `cat FILE >/dev/null` does: the floor for reading the file at all.
void read_like_cat(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string& path = generated_file(size, ascii_short);
  std::vector<char> buffer(128 * kib);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(read_like_cat)->Apply(add_sizes);

// A pane of 22 rows, as on a terminal of 24 rows: 20 rows of text.
constexpr std::uint64_t rows = 20;

// The documents the keys act on, loaded once: about 100 lines, and 1 GiB of short lines.
EditorState& loaded_state(std::size_t size) {
  static std::map<std::size_t, EditorState> states;
  auto found = states.find(size);
  if (found == states.end()) {
    std::ostringstream diagnostics;
    const std::string path = generated_file(size, ascii_short);
    found = states.emplace(size, document::load_state(path, diagnostics)).first;
  }
  return found->second;
}

// A file of about 100 lines of about 60 characters.
constexpr std::size_t hundred_lines = 100 * 61;

enum class Place { First, Middle, Last };

// The view at the document's first line, its middle, or its last page, with the cursor
// on `row` at column 10.
EditorState& placed_state(std::size_t size, Place place, std::uint64_t row) {
  EditorState& state = loaded_state(size);
  const std::uint64_t n = state.lines.size();
  state.scroll_offset = place == Place::First ? 0 : place == Place::Middle ? n / 2 : n - rows;
  state.cursor_row = row;
  state.cursor_col = 10;
  return state;
}

// Each key is measured with the key that undoes it, so every iteration starts from the same
// document and position.
template <typename Press>
void keys(benchmark::State& bench, Place place, std::uint64_t row, Press press) {
  EditorState& state = placed_state(static_cast<std::size_t>(bench.range(0)), place, row);
  for (auto _ : bench) {
    press(state);
    benchmark::ClobberMemory();
  }
  bench.counters["lines"] = static_cast<double>(state.lines.size());
}

void type_and_backspace(benchmark::State& bench, Place place) {
  keys(bench, place, 1, [](EditorState& state) {
    document::insert_char(state, U'x');
    document::delete_backward(state);
  });
}

void enter_and_backspace_join(benchmark::State& bench, Place place) {
  keys(bench, place, 1, [](EditorState& state) {
    document::insert_line_break(state);
    document::delete_backward(state);
  });
}

void down_at_last_row_and_ctrl_up(benchmark::State& bench, Place place) {
  keys(bench, place, rows - 1, [](EditorState& state) {
    document::move_down(state, rows);
    document::scroll_up(state);
  });
}

void ctrl_down_and_ctrl_up(benchmark::State& bench, Place place) {
  keys(bench, place, 1, [](EditorState& state) {
    document::scroll_down(state);
    document::scroll_up(state);
  });
}

void right_and_left(benchmark::State& bench, Place place) {
  keys(bench, place, 1, [](EditorState& state) {
    document::move_right(state);
    document::move_left(state);
  });
}

void down_and_up(benchmark::State& bench, Place place) {
  keys(bench, place, 1, [](EditorState& state) {
    document::move_down(state, rows);
    document::move_up(state);
  });
}

void add_documents(benchmark::internal::Benchmark* b) {
  b->ArgName("file_bytes")->Arg(hundred_lines)->Arg(gib);
}

#define WRENIX_KEYS(keys)                                               \
  BENCHMARK_CAPTURE(keys, first, Place::First)->Apply(add_documents);   \
  BENCHMARK_CAPTURE(keys, middle, Place::Middle)->Apply(add_documents); \
  BENCHMARK_CAPTURE(keys, last, Place::Last)->Apply(add_documents)

WRENIX_KEYS(type_and_backspace);
WRENIX_KEYS(enter_and_backspace_join);
WRENIX_KEYS(down_at_last_row_and_ctrl_up);
WRENIX_KEYS(ctrl_down_and_ctrl_up);
WRENIX_KEYS(right_and_left);
WRENIX_KEYS(down_and_up);

// The worst case for the gap buffer: each edit half a document away from the one before,
// as after jumping there. Keys move the cursor one line at a time, so this is the price of
// the first edit after a long way, never of every key.
void enter_at_first_and_middle_lines_by_turns(benchmark::State& bench) {
  const auto size = static_cast<std::size_t>(bench.range(0));
  EditorState& state = loaded_state(size);
  const std::uint64_t n = state.lines.size();
  reset_peak_rss();
  for (auto _ : bench) {
    for (const std::uint64_t offset : {std::uint64_t{0}, n / 2}) {
      state.scroll_offset = offset;
      state.cursor_row = 1;
      state.cursor_col = 10;
      document::insert_line_break(state);
      document::delete_backward(state);
    }
  }
  // The whole process, with the document loaded and its gap moved all over it.
  bench.counters["peak_rss_per_file_byte"] =
      static_cast<double>(peak_rss_bytes()) / static_cast<double>(size);
}
BENCHMARK(enter_at_first_and_middle_lines_by_turns)
    ->Apply(add_documents)
    ->Unit(benchmark::kMicrosecond);

// Every line in order, gathered into large chunks as a save would write them.
void gather_lines(benchmark::State& bench) {
  const document::Lines& lines = loaded_state(static_cast<std::size_t>(bench.range(0))).lines;
  std::string chunk;
  chunk.reserve(4 * mib);
  std::size_t written = 0;
  for (auto _ : bench) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      if (chunk.size() + line.size() + 1 > 4 * mib) {
        written += chunk.size();
        benchmark::DoNotOptimize(chunk.data());
        chunk.clear();
      }
      chunk += line;
      chunk += '\n';
    }
    written += chunk.size();
    chunk.clear();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(written));
}
BENCHMARK(gather_lines)->Apply(add_documents)->Unit(benchmark::kMillisecond);

// The same pieces, with the unchanged stretches taken straight from the loaded text.
void gather_stored_runs(benchmark::State& bench) {
  const document::Lines& lines = loaded_state(static_cast<std::size_t>(bench.range(0))).lines;
  std::size_t written = 0;
  for (auto _ : bench) {
    for (std::size_t i = 0; i < lines.size();) {
      const document::Lines::StoredRun run = lines.stored_run(i);
      if (run.lines > 0) {
        benchmark::DoNotOptimize(run.bytes.data());
        written += run.bytes.size();
        i += run.lines;
      } else {
        written += lines[i++].size() + 1;
      }
    }
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(written));
}
BENCHMARK(gather_stored_runs)->Apply(add_documents)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wrenix::bench
