#include "document/movement.hpp"

namespace wrenix::document {
namespace {

// A line index with no line behind it, reached after scrolling past the document's end,
// reads as an empty line.
std::uint64_t line_length(Lines& lines, std::uint64_t index) {
  return index < lines.size() ? lines.char_count(index) : 0;
}

// The column, or the line's end where that comes first, counting no further than the column.
std::uint64_t column_within(Lines& lines, std::uint64_t index, std::uint64_t column) {
  return index < lines.size() ? lines.locate_column(index, column).column : 0;
}

}  // namespace

void move_left(EditorState& state) {
  if (state.cursor_col > 0) {
    --state.cursor_col;
  } else if (state.cursor_row > 0) {
    // The row changes first, so that current_index gives the line above when its length becomes
    // the column.
    --state.cursor_row;
    state.cursor_col = line_length(state.lines, current_index(state));
  }
}

void move_right(EditorState& state) {
  const std::uint64_t i = current_index(state);
  const std::uint64_t n = state.lines.size();
  if (i < n && column_within(state.lines, i, state.cursor_col + 1) > state.cursor_col) {
    ++state.cursor_col;
  } else if (i + 1 < n) {
    ++state.cursor_row;
    state.cursor_col = 0;
  }
}

void move_up(EditorState& state) {
  if (state.cursor_row > 0) {
    --state.cursor_row;
    state.cursor_col = column_within(state.lines, current_index(state), state.cursor_col);
  } else {
    scroll_up(state);
  }
}

void move_down(EditorState& state, std::uint64_t visible_rows) {
  const std::uint64_t n = state.lines.size();
  if (state.cursor_row + 1 < visible_rows && current_index(state) + 1 < n) {
    ++state.cursor_row;
    state.cursor_col = column_within(state.lines, current_index(state), state.cursor_col);
  } else if (state.scroll_offset + visible_rows < n) {
    ++state.scroll_offset;
  }
}

void scroll_up(EditorState& state) {
  if (state.scroll_offset > 0) {
    --state.scroll_offset;
  }
}

void scroll_down(EditorState& state) {
  // Runs on until the last line is at the top, offset 24 of 25 lines. Written as a sum because
  // size() - 1 would wrap for an empty document.
  if (state.scroll_offset + 1 < state.lines.size()) {
    ++state.scroll_offset;
  }
}

}  // namespace wrenix::document
