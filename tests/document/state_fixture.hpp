/*
 * Builds editor states from plain values and reads them back as values that tests can compare.
 * make_state sets up the start, and position_of and texts_of take the result apart.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "document/editor_state.hpp"

namespace wrenix::document {

// The three position fields, compared and printed as one value.
struct Position {
  std::uint64_t scroll_offset = 0;
  std::uint64_t cursor_row = 0;
  std::uint64_t cursor_col = 0;
  bool operator==(const Position&) const = default;
};

// GoogleTest finds this through the namespace of Position and prints failed comparisons with it.
inline std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "{scroll_offset " << p.scroll_offset << ", cursor_row " << p.cursor_row
             << ", cursor_col " << p.cursor_col << "}";
}

// The position is stored unchecked, so a test can start past the end of a line or document.
inline EditorState make_state(std::vector<std::string> lines, Position at) {
  EditorState state;
  state.lines = Lines(std::move(lines));
  state.scroll_offset = at.scroll_offset;
  state.cursor_row = at.cursor_row;
  state.cursor_col = at.cursor_col;
  return state;
}

inline Position position_of(const EditorState& state) {
  return {state.scroll_offset, state.cursor_row, state.cursor_col};
}

// Copies the lines out, so one comparison covers both their number and their content.
inline std::vector<std::string> texts_of(const Lines& lines) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    texts.push_back(lines.text_of(i));
  }
  return texts;
}

}  // namespace wrenix::document
