#pragma once

#include <array>
#include <cstdint>

#include "document/editor_state.hpp"
#include "screen/layout.hpp"
#include "term/cursor_command.hpp"

namespace wrenix::screen {

struct CursorPosition {
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  bool operator==(const CursorPosition&) const = default;
};

// Where the terminal cursor goes: at the text cursor in Edit mode, in the minibuffer in the
// other two. Values beyond 65535 saturate; a position past the screen stops at its last
// column or row.
CursorPosition cursor_position(const document::EditorState& state, const ScreenLayout& layout);

// The commands that move the cursor there and show it.
std::array<term::CursorCommand, 2> place_cursor(const document::EditorState& state,
                                                const ScreenLayout& layout);

}  // namespace wrenix::screen
