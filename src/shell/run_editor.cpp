#include "shell/run_editor.hpp"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <variant>

#include "document/load.hpp"
#include "input/dispatch.hpp"
#include "input/save.hpp"
#include "screen/cursor.hpp"
#include "screen/frame.hpp"
#include "screen/layout.hpp"
#include "screen/palette.hpp"
#include "shell/editor_terminal.hpp"

namespace wrenix::shell {
namespace {

// At most about 40 key presses a second; presses arriving meanwhile wait in the
// terminal's input queue and are handled one per turn.
constexpr auto pause_after_key = std::chrono::milliseconds(25);

document::EditorState load_state(const std::string& file_path) {
  document::LoadedDocument loaded = document::load_document(file_path, std::cerr);
  return document::EditorState{
      .file_path = file_path,
      .lines = std::move(loaded.lines),
      .load_outcome = loaded.outcome,
      .disk = std::move(loaded.disk),
  };
}

// A key the dispatcher should see: presses and auto-repeats, never releases or Esc.
const term::KeyEvent* key_press(const term::Event& event) {
  const auto* key = std::get_if<term::KeyEvent>(&event);
  if (key == nullptr || key->kind == term::KeyKind::Release) {
    return nullptr;
  }
  return key;
}

void run_main_loop(EditorTerminal& editor_terminal, document::EditorState& state,
                   const screen::Palette& palette) {
  term::Terminal& terminal = editor_terminal.terminal();
  for (;;) {
    const term::TerminalSize size = terminal.size();
    const document::ScreenLayout layout = screen::compute_layout(size.columns, size.rows);
    screen::draw_frame(terminal, state, palette, layout);
    screen::place_cursor(terminal, state, layout);

    const term::Event event = editor_terminal.events().next_event();
    const term::KeyEvent* key = key_press(event);
    if (key == nullptr) {
      continue;
    }
    if (key->code == term::KeyCode::Esc) {
      return;
    }
    input::dispatch_key(state, layout, *key);
    std::this_thread::sleep_for(pause_after_key);
  }
}

}  // namespace

int run_editor(std::span<const std::string> arguments) {
  if (arguments.size() < 2) {
    std::fprintf(stderr, "Usage: %s <file_path>\n",
                 arguments.empty() ? "wrenix" : arguments[0].c_str());
    return 0;
  }
  input::ignore_file_size_signal();
  document::EditorState state = load_state(arguments[1]);

  EditorTerminal editor_terminal;
  const screen::Palette palette;
  run_main_loop(editor_terminal, state, palette);
  editor_terminal.close();
  return 0;
}

}  // namespace wrenix::shell
