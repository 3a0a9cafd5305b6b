#pragma once

#include <string_view>

#include "document/editor_state.hpp"
#include "document/screen_layout.hpp"
#include "screen/palette.hpp"
#include "term/grid.hpp"
#include "term/screen_writer.hpp"
#include "term/terminal_port.hpp"

namespace wrenix::screen {

std::string_view mode_display_text(document::Mode mode);

// Fills the grid with the whole editor: pane, text view, mode line, minibuffer line. Pure.
void compose_frame(term::Grid& grid, const document::EditorState& state, const Palette& palette,
                   const document::ScreenLayout& layout);

// Composes the frame at `size`, the size `layout` was computed for, and hands it to the
// terminal, which writes only what changed.
void draw_frame(term::TerminalPort& terminal, term::TerminalSize size,
                const document::EditorState& state, const Palette& palette,
                const document::ScreenLayout& layout);

}  // namespace wrenix::screen
