#include "screen/frame.hpp"

namespace wrenix::screen {

// Placeholder bodies.
std::string_view mode_display_text(document::Mode) {
  return "";
}
void compose_frame(term::Grid&, const document::EditorState&, const Palette&,
                   const document::ScreenLayout&) {}
void draw_frame(term::Terminal& terminal, const document::EditorState& state,
                const Palette& palette, const document::ScreenLayout& layout) {
  terminal.draw([&](term::Grid& grid) { compose_frame(grid, state, palette, layout); });
}

}  // namespace wrenix::screen
