#include "term/row_shift.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "term/sequences.hpp"

namespace wrenix::term {
namespace {

// A shift costs about two dozen bytes and the rewriting of the row it leaves blank.
constexpr std::size_t least_rows_spared = 2;

// A row counts as moved when, moved, it differs in no more than this many cells: the line
// numbers beside text that moved change with it, a digit or a few at most.
constexpr std::size_t most_cells_changed = 8;

constexpr std::size_t unknown = SIZE_MAX;

struct Candidate {
  RowShift shift;
  std::size_t spared = 0;
};

// How many cells of row y of `next` differ from row from of `shown`, counted no further
// than past `most`.
std::size_t cells_changed(const Grid& shown, std::uint16_t from, const Grid& next, std::uint16_t y,
                          std::size_t most) {
  if (next.same_row(y, shown, from)) {
    return 0;
  }
  const std::span<const Cell> mine = next.row(y);
  const std::span<const Cell> theirs = shown.row(from);
  std::size_t changed = 0;
  for (std::size_t x = 0; x < mine.size() && changed <= most; ++x) {
    changed += !next.same_cell(mine[x], shown, theirs[x]);
  }
  return changed;
}

// The best run of rows y with next row y equal, or nearly, to shown row y + 1 (up) or y - 1
// (down). `unmoved` holds how many cells of each row changed where it stands, counted as
// cells_changed counts, or `unknown` until a row needs it.
Candidate best_run(const Grid& shown, const Grid& next, std::vector<std::size_t>& unmoved,
                   bool up) {
  Candidate best;
  const int height = next.height();
  int run_start = -1;
  std::size_t spared = 0;
  for (int y = 0; y <= height; ++y) {
    const int from = up ? y + 1 : y - 1;
    const std::size_t changed =
        y < height && from >= 0 && from < height
            ? cells_changed(shown, static_cast<std::uint16_t>(from), next,
                            static_cast<std::uint16_t>(y), most_cells_changed)
            : most_cells_changed + 1;
    // Moved: nearly the row it came from, and nearer than to what stood here before.
    std::size_t stayed = 0;
    if (changed <= most_cells_changed) {
      std::size_t& known = unmoved[static_cast<std::size_t>(y)];
      if (known == unknown) {
        known = cells_changed(shown, static_cast<std::uint16_t>(y), next,
                              static_cast<std::uint16_t>(y), most_cells_changed);
      }
      stayed = known;
    }
    if (changed <= most_cells_changed && (changed < stayed || changed == 0)) {
      if (run_start < 0) {
        run_start = y;
        spared = 0;
      }
      spared += stayed > changed;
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
  std::vector<std::size_t> unmoved(next.height(), unknown);
  const Candidate up = best_run(shown, next, unmoved, true);
  const Candidate down = best_run(shown, next, unmoved, false);
  const Candidate& best = up.spared >= down.spared ? up : down;
  if (best.spared < least_rows_spared) {
    return std::nullopt;
  }
  return best.shift;
}

void write_row_shift(const RowShift& shift, FrameWriterState& state, std::string& out) {
  out += sequences::csi;
  sequences::append_number(out, shift.top + 1u);
  out += sequences::parameter_separator;
  sequences::append_number(out, shift.bottom + 1u);
  out += sequences::scroll_region;
  // The line goes in or out at the region's top. Setting the region has sent the cursor
  // home, but an absolute move does not depend on that.
  forget_cursor(state);
  move_cursor(0, shift.top, state, out);
  out += shift.up ? sequences::delete_line : sequences::insert_line;
  out += sequences::reset_scroll_region;
  forget_cursor(state);
}

}  // namespace wrenix::term
