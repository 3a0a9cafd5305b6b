#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "term/color.hpp"
#include "term/grid.hpp"

namespace wrenix::term {

// What the writer knows about the real terminal between frames: where its cursor stands
// and which colours are set. Unknown values force an explicit move or SGR.
struct FrameWriterState {
  std::optional<std::uint16_t> cursor_x;
  std::optional<std::uint16_t> cursor_y;
  std::optional<Color> fg;
  std::optional<Color> bg;
};

// Appends to `out` the bytes that turn a screen showing `previous` into one showing `next`
// (same size), updating `state`. Only the cells that differ are written, a wide grapheme
// always whole.
void write_frame_diff(const Grid& previous, const Grid& next, FrameWriterState& state,
                      std::string& out);

// After output that leaves the cursor where the writer cannot tell: the next move is absolute.
void forget_cursor(FrameWriterState& state);

// Appends a cursor move to (x, y) unless `state` knows the cursor already stands there: the
// shortest of an absolute move and the relative ones (a carriage return among them) where
// the cursor's position is known.
void move_cursor(std::uint16_t x, std::uint16_t y, FrameWriterState& state, std::string& out);

// The same, where `row` is what row y of the screen shows: when the cursor stands a few
// cells left of x on that row and those cells are ASCII in the pen's colours, printing them
// again is shorter than any move.
void move_cursor_along(std::span<const Cell> row, std::uint16_t x, std::uint16_t y,
                       FrameWriterState& state, std::string& out);

}  // namespace wrenix::term
