#pragma once

#include <cstdint>

namespace wrenix::screen {

// A rectangle of screen cells, counted from the screen's top-left cell.
struct Rect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool operator==(const Rect&) const = default;
};

// The three stacked regions of one turn.
struct ScreenLayout {
  Rect text_pane;
  Rect mode_line;
  Rect minibuffer_line;
  bool operator==(const ScreenLayout&) const = default;
};

// The text pane's border takes one cell on each side; inside it, each line starts with its
// number right-aligned in four cells, then a space.
constexpr std::uint16_t border_width = 1;
constexpr std::uint16_t gutter_digits = 4;
constexpr std::uint16_t gutter_width = gutter_digits + 1;

ScreenLayout compute_layout(std::uint16_t width, std::uint16_t height);

// Rows of document text the pane shows: its height less the two border rows, or 0.
std::uint64_t visible_rows(const ScreenLayout& layout);

}  // namespace wrenix::screen
