// Saving the huge document in process, unedited and after one edit in its middle, to a new
// file each time, as `cp FILE COPY && sync COPY` makes one.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "document/editing.hpp"
#include "file/disk_file.hpp"
#include "loaded_documents.hpp"
#include "save/save.hpp"
#include "screen_benchmarks.hpp"

namespace wrenix::bench {
namespace {

void save(benchmark::State& bench, document::EditorState& state,
          const std::filesystem::path& target) {
  const std::string loaded_from = state.file_path;
  const file::DiskFile loaded_disk = state.disk;
  state.file_path = target.string();
  // A new file each time, as a file that did not exist when the document was read.
  state.disk = file::disk_file_of_missing(state.file_path);
  for (auto _ : bench) {
    bench.PauseTiming();
    std::filesystem::remove(target);
    bench.ResumeTiming();
    state.mode = document::Mode::Minor;  // where Ctrl+S saves
    save::save_document(state);
    if (state.minibuffer != "File saved successfully!") {
      bench.SkipWithError(state.minibuffer.c_str());
      break;
    }
  }
  std::filesystem::remove(target);
  state.minibuffer.clear();
  state.file_path = loaded_from;
  state.disk = loaded_disk;
}

// One character typed in the middle line for the runs, taken out again after them.
void save_after_one_edit(benchmark::State& bench, document::EditorState& state,
                         const std::filesystem::path& target) {
  state.scroll_offset = state.lines.size() / 2;
  state.cursor_row = 0;
  state.cursor_col = 10;
  document::insert_char(state, U'x');
  save(bench, state, target);
  document::delete_backward(state);
  state.scroll_offset = 0;
  state.cursor_col = 0;
}

}  // namespace

void register_save_benchmarks(const std::filesystem::path& inputs, const InputSet& set) {
  document::EditorState* state = &loaded_state(inputs / set.huge.name);
  const std::filesystem::path target = inputs / "saved.txt";
  benchmark::RegisterBenchmark(
      ("save/unedited/" + set.huge.name).c_str(),
      [state, target](benchmark::State& bench) { save(bench, *state, target); })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      ("save/one_edit_in_the_middle/" + set.huge.name).c_str(),
      [state, target](benchmark::State& bench) { save_after_one_edit(bench, *state, target); })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace wrenix::bench
