#pragma once

#include <cstdint>

#include "document/editor_state.hpp"
#include "document/screen_layout.hpp"
#include "term/terminal_port.hpp"

namespace wrenix::screen {

struct CursorPosition {
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  bool operator==(const CursorPosition&) const = default;
};

// Where the terminal cursor goes: at the text cursor in Edit mode, in the minibuffer in the
// other two. Values beyond 65535 saturate; a position past the screen stops at its last
// column or row.
CursorPosition cursor_position(const document::EditorState& state,
                               const document::ScreenLayout& layout);

// Moves the cursor there and shows it, as one batch.
void place_cursor(term::TerminalPort& terminal, const document::EditorState& state,
                  const document::ScreenLayout& layout);

}  // namespace wrenix::screen
