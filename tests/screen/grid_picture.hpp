#pragma once

#include "support/screen_picture.hpp"
#include "term/grid.hpp"

namespace wrenix::screen {

using support::ScreenPicture;

// A grid in the tests' screen notation. The right half of a wide grapheme adds no text, so
// the text lines up in a monospaced font.
ScreenPicture picture_of(const term::Grid& grid);

}  // namespace wrenix::screen
