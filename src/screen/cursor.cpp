#include "screen/cursor.hpp"

namespace wrenix::screen {

// Placeholder bodies.
CursorPosition cursor_position(const document::EditorState&, const document::ScreenLayout&) {
  return {};
}
void place_cursor(term::Terminal&, const document::EditorState&, const document::ScreenLayout&) {}

}  // namespace wrenix::screen
