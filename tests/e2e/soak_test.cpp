// A long run of random keys through the pseudo-terminal. It takes about ten minutes (a pause of
// 25 ms follows every key), so it is disabled here and run by scripts/soak.
//
// The same keys are replayed in this process through the dispatcher, on a copy of the file,
// and the screen at the end must be the frame composed from the replayed state, cell by cell
// and colour by colour; the editor's file must be the replay's, and the editor's memory must
// not have grown beyond what its document grew.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/editor_memory.hpp"
#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"
#include "screen/cursor.hpp"
#include "screen/frame.hpp"
#include "screen/layout.hpp"
#include "shell/turn.hpp"
#include "support/loaded_document.hpp"
#include "support/screen_check.hpp"
#include "term/grid.hpp"
#include "term/key_decoder.hpp"

namespace wrenix::e2e {
namespace {

using support::state_of_file;

constexpr std::size_t key_count = 20'000;
constexpr std::uint32_t seed = 20240611;
constexpr std::size_t document_lines = 10'000;
constexpr std::string_view file_name = "soak.txt";
// 25 ms a key is about 500 s; this leaves room for a slow machine.
constexpr auto patience_for_the_run = std::chrono::minutes(30);

struct WeightedKey {
  std::string_view bytes;  // as an xterm sends it
  int weight;
};

// Mostly typing and moving; sometimes the minibuffer modes and saving; now and then a key that
// does nothing. Never Esc, which would end the run.
constexpr WeightedKey key_choices[] = {
    {"a", 6},      {"e", 6},       {"t", 4},         {" ", 4},
    {"x", 2},      {"s", 2},       {"\xc3\xa9", 2},  {"\xe6\x97\xa5", 2},
    {"\r", 4},     {"\x7f", 6},    {"\x1b[A", 8},    {"\x1b[B", 8},
    {"\x1b[C", 8}, {"\x1b[D", 8},  {"\x1b[1;5A", 3}, {"\x1b[1;5B", 3},
    {"\x18", 1},   {"\x1bx", 1},   {"\x13", 1},      {"\t", 1},
    {"\x1b[H", 1}, {"\x1b[5~", 1}, {"\x1b[3~", 1},   {"\x1b[15~", 1},
};

std::vector<std::string_view> random_keys() {
  std::vector<int> weights;
  for (const WeightedKey& choice : key_choices) {
    weights.push_back(choice.weight);
  }
  std::mt19937 random(seed);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::vector<std::string_view> keys;
  for (std::size_t i = 0; i < key_count; ++i) {
    keys.push_back(key_choices[pick(random)].bytes);
  }
  // A last mark that no earlier state can show: the run's end is on the screen only once
  // every key before it has been handled.
  for (const std::string_view key : {"\x18", "E", "N", "D"}) {
    keys.push_back(key);
  }
  return keys;
}

std::string numbered_lines() {
  std::string text;
  for (std::size_t i = 1; i <= document_lines; ++i) {
    text += "line " + std::to_string(i) + " of the soak\n";
  }
  return text;
}

// The keys applied as the main loop applies them.
void replay(document::EditorState& state, const std::vector<std::string_view>& keys) {
  const screen::ScreenLayout layout = screen::compute_layout(screen_cols, screen_rows);
  const shell::Pause no_pause = [] {};
  for (const std::string_view bytes : keys) {
    for (const term::KeyEvent& key : term::decode_keys(bytes, true).events) {
      shell::handle_event(state, layout, key, no_pause);
    }
  }
}

std::uint64_t document_bytes(const document::EditorState& state) {
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < state.lines.size(); ++i) {
    bytes += state.lines[i].size();
  }
  return bytes;
}

// Every cell of the screen against the frame the state composes, and the cursor.
std::string differences(const VirtualScreen& screen, const document::EditorState& state) {
  const screen::ScreenLayout layout = screen::compute_layout(screen_cols, screen_rows);
  term::Grid grid(screen_cols, screen_rows);
  screen::compose_frame(grid, state, screen::Palette{}, layout);
  return support::screen_differences(screen, grid, screen::cursor_position(state, layout));
}

TEST(EditorSoak, DISABLED_RandomKeysEndOnTheFrameOfTheirReplayWithoutGrowingMemory) {
  const std::vector<std::string_view> keys = random_keys();
  TempDir editor_dir;
  TempDir replay_dir;
  const auto file = editor_dir.write(std::string(file_name), numbered_lines());
  const auto replay_file = replay_dir.write(std::string(file_name), numbered_lines());

  document::EditorState state = state_of_file(replay_file.string());
  const std::uint64_t bytes_at_start = document_bytes(state);
  replay(state, keys);
  // The frame shows the path as the editor was given it.
  document::EditorState shown = state;
  shown.file_path = file_name;

  const auto session = [&] {
    const NoQuarantine no_quarantine;
    return std::make_unique<EditorSession>(
        editor_options(std::string(file_name), editor_dir.path()));
  }();
  const pid_t pid = editor_pid();
  const std::optional<MemoryFigures> before = memory_of(pid);
  ASSERT_TRUE(before) << "no memory figures for pid " << pid;

  std::string all_keys;
  for (const std::string_view key : keys) {
    all_keys += key;
  }
  session->send(all_keys);
  EXPECT_TRUE(session->wait_until(
      [&](const VirtualScreen& screen) { return differences(screen, shown).empty(); },
      patience_for_the_run))
      << differences(session->screen(), shown) << session->describe();

  const std::optional<MemoryFigures> after = memory_of(pid);
  ASSERT_TRUE(after);
  const std::uint64_t bytes_at_end = document_bytes(state);
  std::cout << "soak: " << keys.size() << " keys; document " << bytes_at_start << " -> "
            << bytes_at_end << " bytes, " << document_lines << " -> " << state.lines.size()
            << " lines; editor VmHWM " << before->peak_kb << " -> " << after->peak_kb
            << " kB, VmRSS " << before->resident_kb << " -> " << after->resident_kb << " kB\n";
  // Besides the document's growth (a line costs its text and a few dozen bytes besides), what
  // the sanitizers' allocator takes once as sizes first come up.
  constexpr long margin_kb = 4096;
  const auto lines_added =
      static_cast<long>(std::max<std::size_t>(state.lines.size(), document_lines) - document_lines);
  const auto document_growth_kb =
      static_cast<long>(std::max(bytes_at_end, bytes_at_start) - bytes_at_start) / 1024 +
      lines_added * 64 / 1024;
  EXPECT_LE(after->peak_kb, before->peak_kb + document_growth_kb + margin_kb);

  EXPECT_EQ(read_bytes(file), read_bytes(replay_file)) << "the saved files differ";
  session->send(keys::esc);
  const auto status = session->wait_exit();
  ASSERT_TRUE(status) << session->describe();
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace wrenix::e2e
