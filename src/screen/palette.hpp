/*
 * Gathers the colours a frame is drawn with; a default-constructed palette is already complete.
 */
#pragma once

#include "term/color.hpp"

namespace wrenix::screen {

struct Palette {
  term::Color title_fg = term::Color::White;
  term::Color accent = term::Color::LightMagenta;
  term::Color pane_bg = term::Color::Black;
  term::Color line_number_fg = term::Color::White;
  term::Color text_fg = term::Color::Yellow;
};

}  // namespace wrenix::screen
