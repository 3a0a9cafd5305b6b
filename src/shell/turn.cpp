#include "shell/turn.hpp"

#include <new>
#include <utility>
#include <variant>

#include "input/dispatch.hpp"
#include "input/minibuffer.hpp"
#include "save/save.hpp"
#include "screen/cursor.hpp"
#include "screen/frame.hpp"
#include "screen/layout.hpp"

namespace wrenix::shell {
namespace {

// Running out of memory never ends the run. A frame that cannot be had is not shown (the
// screen keeps the last one, and the next turn tries again); a read whose keys cannot be kept
// loses them.
void show_frame(term::TerminalPort& terminal, term::Grid& frame, term::TerminalSize size,
                document::EditorState& state, const screen::Palette& palette,
                const screen::ScreenLayout& layout) {
  try {
    screen::draw_frame(frame, size, state, palette, layout);
    terminal.show(frame, screen::cursor_position(state, layout));
  } catch (const std::bad_alloc&) {
    input::report_out_of_memory(state);
  }
}

term::Event next_event(term::TerminalPort& terminal, document::EditorState& state) {
  try {
    return terminal.next_event();
  } catch (const std::bad_alloc&) {
    input::report_out_of_memory(state);
    return term::ResizeEvent{};  // nothing to handle: the next turn draws the message
  }
}

}  // namespace

AfterTurn handle_event(document::EditorState& state, const screen::ScreenLayout& layout,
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
  AfterTurn after;
  try {
    input::KeyOutcome outcome = input::dispatch_key(state, screen::visible_rows(layout), *key);
    after.change = std::move(outcome.change);
    if (outcome.effect == input::Effect::Save) {
      save::save_document(state);
      after.saved = true;
    }
  } catch (const std::bad_alloc&) {
    // What ran out of memory left the state as it was: the key is dropped.
    input::report_out_of_memory(state);
  }
  pause();
  return after;
}

AfterTurn run_turn(term::TerminalPort& terminal, term::Grid& frame, document::EditorState& state,
                   const screen::Palette& palette, const Pause& pause) {
  const term::TerminalSize size = terminal.size();
  const screen::ScreenLayout layout = screen::compute_layout(size.columns, size.rows);
  show_frame(terminal, frame, size, state, palette, layout);
  return handle_event(state, layout, next_event(terminal, state), pause);
}

}  // namespace wrenix::shell
