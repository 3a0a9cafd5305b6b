#include "document/movement.hpp"

namespace wrenix::document {

// Placeholder bodies.
void move_left(EditorState&) {}
void move_right(EditorState&) {}
void move_up(EditorState&) {}
void move_down(EditorState&, const ScreenLayout&) {}
void scroll_up(EditorState&) {}
void scroll_down(EditorState&) {}
std::uint64_t visible_rows(const ScreenLayout& layout) {
  return layout.text_pane.height < 2 ? 0 : layout.text_pane.height - 2u;
}

}  // namespace wrenix::document
