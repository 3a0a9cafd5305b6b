#include "screen/cursor.hpp"

#include <algorithm>

namespace wrenix::screen {
namespace {

using term::CursorPosition;

constexpr std::uint64_t max_position = 0xffff;
// The left border and the gutter before a line's first character; the top border above the
// first line.
constexpr std::uint64_t text_column_offset = border_width + gutter_width;
constexpr std::uint64_t text_row_offset = border_width;

std::uint16_t saturated_sum(std::uint64_t base, std::uint64_t offset) {
  return static_cast<std::uint16_t>(base > max_position - offset ? max_position : base + offset);
}

// A position past the screen's last column or row stops there: a terminal given a move
// beyond its edge would stop short of it anyway, leaving the cursor where no one knows.
CursorPosition clamped_to_screen(CursorPosition at, const ScreenLayout& layout) {
  const Rect& bottom = layout.minibuffer_line;
  const auto last_column = static_cast<std::uint16_t>(bottom.width > 0 ? bottom.width - 1 : 0);
  const auto rows = static_cast<std::uint16_t>(bottom.y + bottom.height);
  const auto last_row = static_cast<std::uint16_t>(rows > 0 ? rows - 1 : 0);
  return {std::min(at.column, last_column), std::min(at.row, last_row)};
}

CursorPosition unclamped_position(const document::EditorState& state, const ScreenLayout& layout) {
  if (state.mode == document::Mode::Edit) {
    return {saturated_sum(state.cursor_col, text_column_offset),
            saturated_sum(state.cursor_row, text_row_offset)};
  }
  return {saturated_sum(state.minibuffer_cursor, 0), layout.minibuffer_line.y};
}

}  // namespace

CursorPosition cursor_position(const document::EditorState& state, const ScreenLayout& layout) {
  return clamped_to_screen(unclamped_position(state, layout), layout);
}

}  // namespace wrenix::screen
