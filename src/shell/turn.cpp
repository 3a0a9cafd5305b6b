/*
 * Runs one pass of the editor, from the terminal's size through layout and frame to a single
 * event. The caller repeats it and acts on the returned step; edits live on in the state, which
 * the next pass draws.
 */
#include "shell/turn.hpp"

#include <variant>

#include "input/dispatch.hpp"
#include "screen/cursor.hpp"
#include "screen/frame.hpp"
#include "screen/layout.hpp"

namespace wrenix::shell {

AfterTurn handle_event(document::EditorState& state, const document::ScreenLayout& layout,
                       const term::Event& event, const Pause& pause) {
  if (const auto* signal = std::get_if<term::SignalEvent>(&event)) {
    return {.step = AfterTurn::Step::AnswerSignal, .signal = signal->signal};
  }
  const auto* key = std::get_if<term::KeyEvent>(&event);
  if (key == nullptr || key->kind == term::KeyKind::Release) {
    return {};
  }
  if (key->code == term::KeyCode::Esc) {
    return {.step = AfterTurn::Step::Quit};
  }
  // Only dispatched keys reach the pause; Esc and signals have returned above without waiting.
  input::dispatch_key(state, layout, *key);
  pause();
  return {};
}

AfterTurn run_turn(term::TerminalPort& terminal, term::Grid& frame, document::EditorState& state,
                   const screen::Palette& palette, const Pause& pause) {
  const term::TerminalSize size = terminal.size();
  const document::ScreenLayout layout = screen::compute_layout(size.columns, size.rows);
  screen::draw_frame(frame, size, state, palette, layout);
  terminal.show(frame, screen::place_cursor(state, layout));
  // The key is handled with the layout just shown, even if the terminal was resized during the
  // wait.
  return handle_event(state, layout, terminal.next_event(), pause);
}

}  // namespace wrenix::shell
