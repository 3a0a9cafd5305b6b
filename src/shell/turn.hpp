#pragma once

#include <cstdint>
#include <functional>

#include "document/change.hpp"
#include "document/editor_state.hpp"
#include "screen/layout.hpp"
#include "screen/palette.hpp"
#include "term/grid.hpp"
#include "term/key_event.hpp"
#include "term/terminal_port.hpp"

namespace wrenix::shell {

// What the loop does once a turn has handled its event.
struct AfterTurn {
  enum class Step : std::uint8_t {
    GoOn,          // the next turn
    Quit,          // Esc: the user's own end of the run
    AnswerSignal,  // a watched signal arrived: the loop answers it
  };
  Step step = Step::GoOn;
  int signal = 0;           // for AnswerSignal
  document::Change change;  // what the key changed in the lines
  bool saved = false;       // the key saved the document, successfully or not
  bool operator==(const AfterTurn&) const = default;
};

// Waits after a dispatched key, so that a held key cannot outrun the screen.
using Pause = std::function<void()>;

// Hands a press or an auto-repeat to the dispatcher, saves the document where the key asks for
// it, then pauses; a key whose work runs out of memory is dropped, with "Not enough memory" in the
// minibuffer. Releases are dropped, Esc ends the run and a signal goes to the loop; a resize needs
// nothing but the next frame, which reads the new size.
AfterTurn handle_event(document::EditorState& state, const screen::ScreenLayout& layout,
                       const term::Event& event, const Pause& pause);

// One turn of the main loop: reads the size once, lays the screen out, composes the frame in
// `frame` and has the terminal show it with the cursor placed, then waits for the next event
// and handles it. Whatever runs out of memory in it (the frame, the read, the key's work)
// leaves the state as it was and "Not enough memory" in the minibuffer; the run goes on. `frame` is
// the grid the turns compose in, kept from one turn to the next; what it holds in between is the
// port's (TerminalPort::show).
AfterTurn run_turn(term::TerminalPort& terminal, term::Grid& frame, document::EditorState& state,
                   const screen::Palette& palette, const Pause& pause);

}  // namespace wrenix::shell
