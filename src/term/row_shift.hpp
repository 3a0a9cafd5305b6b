#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "term/frame_writer.hpp"
#include "term/grid.hpp"

namespace wrenix::term {

// Rows that moved by one from one frame to the next, as the terminal can move them itself:
// the scroll region from top to bottom, whose rows go one up (the top one lost, a blank
// at the bottom) or one down (the bottom one lost, a blank at the top).
struct RowShift {
  std::uint16_t top = 0;
  std::uint16_t bottom = 0;
  bool up = true;
  bool operator==(const RowShift&) const = default;
};

// The shift after which the most rows of `next` need no writing, or only a few cells (the
// line numbers that stay beside text that moved), when it spares enough rows to pay for
// itself. The grids have the same size.
std::optional<RowShift> find_row_shift(const Grid& shown, const Grid& next);

// Appends the bytes that make the terminal shift the rows: the scroll region, a line deleted
// or inserted at its top, the region reset. Lines, not scrolling, so that the Linux console
// does it too. The cursor ends where the writer does not know.
void write_row_shift(const RowShift& shift, FrameWriterState& state, std::string& out);

}  // namespace wrenix::term
