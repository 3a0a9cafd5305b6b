#include "document/editing.hpp"

#include <string>
#include <utility>

#include "utf8/code_point.hpp"
#include "utf8/columns.hpp"

namespace wrenix::document {
namespace {

bool has_current_line(const EditorState& state) {
  return current_index(state) < state.lines.size();
}

// Enter in a document without lines gives it its first line, so that an empty or new file
// can be written in at all (a typed character comes with its own). Whether it did.
bool give_first_line(EditorState& state) {
  if (!state.lines.empty()) {
    return false;
  }
  state.lines.insert(0, {}, LineTerminator::Lf);
  state.modified = true;
  return true;
}

// The joined text ends where the lower line ended, so it keeps the lower line's terminator.
Change join_with_line_above(EditorState& state) {
  const std::uint64_t i = current_index(state);
  const LineTerminator lower = state.lines.terminator(i);
  const std::uint64_t seam = state.lines.char_count(i - 1);
  state.lines.join_with_next(i - 1);
  --state.cursor_row;
  state.cursor_col = seam;
  state.modified = true;
  return {.kind = Change::Kind::Join, .line = i, .terminator = lower};
}

// A surrogate or a value past U+10FFFF would break the line's UTF-8, and a "\n" would make
// one entry hold two lines.
bool can_stand_in_a_line(char32_t c) {
  return c != U'\n' && utf8::is_scalar_value(c);
}

}  // namespace

// Each edit does first what may run out of memory (a line made the document's own, a string
// grown, room for a new line), each step of which either happens or changes nothing that
// shows; what follows cannot fail.

Change insert_char(EditorState& state, char32_t c) {
  if (!can_stand_in_a_line(c)) {
    return {};
  }
  std::string text(utf8::encode(c).text());
  if (state.lines.empty() && current_index(state) == 0) {
    // The first line comes with the character in it, in one step.
    state.lines.insert(0, text, LineTerminator::Lf);
    state.cursor_col = 1;
    state.modified = true;
    return {.kind = Change::Kind::Insert, .text = std::move(text)};
  }
  if (!has_current_line(state)) {
    return {};
  }
  const std::uint64_t i = current_index(state);
  const utf8::ColumnPosition at = state.lines.locate_column(i, state.cursor_col);
  state.lines.insert_text(i, at.byte, text, 1);
  state.cursor_col = at.column + 1;
  state.modified = true;
  return {.kind = Change::Kind::Insert, .line = i, .byte = at.byte, .text = std::move(text)};
}

Change delete_backward(EditorState& state) {
  if (!has_current_line(state)) {
    return {};
  }
  if (state.cursor_col > 0) {
    const std::uint64_t i = current_index(state);
    const utf8::ColumnPosition at = state.lines.locate_column(i, state.cursor_col);
    if (at.column == 0) {
      // A column past the end of an empty line: back to its end, with nothing to remove.
      state.cursor_col = 0;
      return {};
    }
    const std::size_t start = state.lines.erase_char_before(i, at.byte);
    state.cursor_col = at.column - 1;
    state.modified = true;
    return {.kind = Change::Kind::Delete, .line = i, .byte = start, .length = at.byte - start};
  }
  if (state.cursor_row > 0) {
    return join_with_line_above(state);
  }
  return {};
}

Change insert_line_break(EditorState& state) {
  if (state.lines.empty()) {
    state.lines.reserve(2);  // the first line and the one split from it
  }
  const bool first_line_given = give_first_line(state);
  if (!has_current_line(state)) {
    // The cursor stands below the new line: the line is the whole change.
    return first_line_given ? Change{.kind = Change::Kind::Insert} : Change{};
  }
  const std::uint64_t i = current_index(state);
  const std::size_t at = state.lines.locate_column(i, state.cursor_col).byte;
  const LineTerminator terminator = state.lines.terminator(i);
  state.lines.split(i, at);
  ++state.cursor_row;
  state.cursor_col = 0;
  state.modified = true;
  return {.kind = Change::Kind::Split, .line = i, .byte = at, .terminator = terminator};
}

}  // namespace wrenix::document
