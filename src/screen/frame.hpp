#pragma once

#include <string_view>

#include "document/editor_state.hpp"
#include "screen/layout.hpp"
#include "screen/palette.hpp"
#include "term/grid.hpp"
#include "term/terminal_size.hpp"

namespace wrenix::screen {

std::string_view mode_display_text(document::Mode mode);

// Fills the grid with the whole editor: pane, text view, mode line, minibuffer line. Pure.
void compose_frame(term::Grid& grid, const document::EditorState& state, const Palette& palette,
                   const ScreenLayout& layout);

// Makes `grid` a blank grid of `size`, the size `layout` was computed for, and composes the
// frame in it. A grid of that size already keeps its cells' storage, so that a turn at an
// unchanged size allocates nothing.
void draw_frame(term::Grid& grid, term::TerminalSize size, const document::EditorState& state,
                const Palette& palette, const ScreenLayout& layout);

}  // namespace wrenix::screen
