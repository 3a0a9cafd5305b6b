#pragma once

#include <cstdint>

namespace wrenix::document {

// A rectangle of screen cells, counted from the screen's top-left cell.
struct Rect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool operator==(const Rect&) const = default;
};

// The three stacked regions of one turn. It lives here, beside the state, because cursor
// movement reads the text pane's height while the screen code computes it.
struct ScreenLayout {
  Rect text_pane;
  Rect mode_line;
  Rect minibuffer_line;
  bool operator==(const ScreenLayout&) const = default;
};

}  // namespace wrenix::document
