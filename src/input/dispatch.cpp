#include "input/dispatch.hpp"

#include "document/editing.hpp"
#include "document/movement.hpp"
#include "input/minibuffer.hpp"

namespace wrenix::input {

namespace {

using document::Mode;
using term::KeyCode;
using term::Modifier;

// Only three chords exist among the character keys: Ctrl+S in Minor, Alt+X and Ctrl+X. Every
// other character, whatever its modifiers, is typed. The letters are compared exactly, so an
// upper-case S or X never forms a chord.
KeyOutcome dispatch_character(document::EditorState& state, char32_t c, term::Modifiers modifiers) {
  if (c == U's' && state.mode == Mode::Minor && modifiers.has(Modifier::Control)) {
    return {.effect = Effect::Save};
  }
  if (c == U'x' && modifiers.has(Modifier::Alt)) {
    enter_minibuffer(state, Mode::Major);
    return {};
  }
  if (c == U'x' && modifiers.has(Modifier::Control)) {
    enter_minibuffer(state, Mode::Minor);
    return {};
  }
  if (state.mode == Mode::Edit) {
    clear_minibuffer(state);
    return {.change = document::insert_char(state, c)};
  }
  minibuffer_insert(state, c);
  return {};
}

}  // namespace

KeyOutcome dispatch_key(document::EditorState& state, std::uint64_t visible_rows,
                        const term::KeyEvent& key) {
  const bool control = key.modifiers.has(Modifier::Control);
  switch (key.code) {
    case KeyCode::Character:
      return dispatch_character(state, key.character, key.modifiers);
    case KeyCode::Backspace:
      if (state.mode == Mode::Edit) {
        return {.change = document::delete_backward(state)};
      }
      return {};
    case KeyCode::Enter:
      if (state.mode == Mode::Edit) {
        return {.change = document::insert_line_break(state)};
      }
      leave_minibuffer(state);
      return {};
    case KeyCode::Left:
      document::move_left(state);
      return {};
    case KeyCode::Right:
      document::move_right(state);
      return {};
    case KeyCode::Up:
      control ? document::scroll_up(state) : document::move_up(state);
      return {};
    case KeyCode::Down:
      control ? document::scroll_down(state) : document::move_down(state, visible_rows);
      return {};
    default:  // every other key, Esc included should it ever arrive, means nothing here
      return {};
  }
}

}  // namespace wrenix::input
