#include "term/row_shift.hpp"

#include <charconv>
#include <string_view>

namespace wrenix::term {
namespace {

// A shift costs about two dozen bytes and the rewriting of the row it leaves blank.
constexpr std::size_t least_rows_spared = 2;

void append_number(std::string& out, unsigned value) {
  char digits[8];
  char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

struct Candidate {
  RowShift shift;
  std::size_t spared = 0;
};

// The best run of rows y with next row y equal to shown row y + 1 (up) or y - 1 (down).
Candidate best_run(const Grid& shown, const Grid& next, bool up) {
  Candidate best;
  const int height = next.height();
  int run_start = -1;
  std::size_t spared = 0;
  for (int y = 0; y <= height; ++y) {
    const int from = up ? y + 1 : y - 1;
    const bool moved =
        y < height && from >= 0 && from < height &&
        next.same_row(static_cast<std::uint16_t>(y), shown, static_cast<std::uint16_t>(from));
    if (moved) {
      if (run_start < 0) {
        run_start = y;
        spared = 0;
      }
      spared += !next.same_row(static_cast<std::uint16_t>(y), shown, static_cast<std::uint16_t>(y));
      continue;
    }
    if (run_start >= 0 && spared > best.spared) {
      // The region covers the run and the row the run's rows came from at its far end.
      const auto first = static_cast<std::uint16_t>(up ? run_start : run_start - 1);
      const auto last = static_cast<std::uint16_t>(up ? y : y - 1);
      best = {{first, last, up}, spared};
    }
    run_start = -1;
  }
  return best;
}

}  // namespace

std::optional<RowShift> find_row_shift(const Grid& shown, const Grid& next) {
  const Candidate up = best_run(shown, next, true);
  const Candidate down = best_run(shown, next, false);
  const Candidate& best = up.spared >= down.spared ? up : down;
  if (best.spared < least_rows_spared) {
    return std::nullopt;
  }
  return best.shift;
}

void write_row_shift(const RowShift& shift, FrameWriterState& state, std::string& out) {
  out += "\x1b[";
  append_number(out, shift.top + 1u);
  out += ';';
  append_number(out, shift.bottom + 1u);
  out += 'r';
  // The line goes in or out at the region's top. Setting the region has sent the cursor
  // home, but an absolute move does not depend on that.
  state.cursor_x.reset();
  state.cursor_y.reset();
  move_cursor(0, shift.top, state, out);
  out += shift.up ? "\x1b[M" : "\x1b[L";
  out += "\x1b[r";
  state.cursor_x.reset();
  state.cursor_y.reset();
}

}  // namespace wrenix::term
