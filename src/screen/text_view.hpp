#pragma once

#include <cstdint>

#include "document/lines.hpp"
#include "screen/layout.hpp"
#include "screen/palette.hpp"
#include "term/grid.hpp"

namespace wrenix::screen {

// The visible lines with their line numbers, inside the pane's interior. Visits only the
// lines that can be shown, and of each only what fits.
void render_text_view(term::Grid& grid, const document::Lines& lines, std::uint64_t scroll_offset,
                      const Palette& palette, const Rect& interior);

}  // namespace wrenix::screen
