#include "term/screen_writer.hpp"

#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "term/row_shift.hpp"
#include "term/sequences.hpp"

namespace wrenix::term {

using sequences::clear_screen;
using sequences::hide_cursor;
using sequences::reset_colors;
using sequences::show_cursor;

ScreenWriter::ScreenWriter(TerminalSize size) : shown_(size.columns, size.rows) {}

// Out of memory part-way, the bytes never reach the terminal, which still shows what it showed,
// but the frame kept and the writer's state may be ahead of it: both are forgotten.
void ScreenWriter::show(Grid& frame, CursorPosition cursor, std::string& out) {
  try {
    bring_to(frame, cursor, out);
  } catch (const std::bad_alloc&) {
    forget();
    throw;
  }
}

void ScreenWriter::bring_to(Grid& frame, CursorPosition cursor, std::string& out) {
  out += hide_cursor;
  if (frame.width() != shown_.width() || frame.height() != shown_.height()) {
    // Reset first so that terminals erasing in the current background erase in the default.
    out += reset_colors;
    out += clear_screen;
    shown_ = Grid(frame.width(), frame.height());
    writer_ = {};
  }
  if (const std::optional<RowShift> shift = find_row_shift(shown_, frame)) {
    write_row_shift(*shift, writer_, out);
    shown_.shift_rows(shift->top, shift->bottom, shift->up);
  }
  write_frame_diff(shown_, frame, writer_, out);
  std::swap(shown_, frame);
  move_cursor_to(cursor, out);
  out += show_cursor;
}

void ScreenWriter::forget() {
  // No frame has this size, so the next one starts with a clear screen.
  shown_ = Grid();
  writer_ = {};
}

void ScreenWriter::move_cursor_to(CursorPosition cursor, std::string& out) {
  if (cursor.column < shown_.width() && cursor.row < shown_.height()) {
    move_cursor_along(shown_.row(cursor.row), cursor.column, cursor.row, writer_, out);
    return;
  }
  // The terminal stops the cursor at its edge, short of where it was sent, so the move is
  // absolute and where it ends unknown.
  forget_cursor(writer_);
  move_cursor(cursor.column, cursor.row, writer_, out);
  forget_cursor(writer_);
}

}  // namespace wrenix::term
