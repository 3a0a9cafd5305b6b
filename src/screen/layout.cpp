#include "screen/layout.hpp"

#include <algorithm>

namespace wrenix::screen {

ScreenLayout compute_layout(std::uint16_t width, std::uint16_t height) {
  // The bottom row goes to the minibuffer line, the one above to the mode line, and the
  // pane takes what is left, so a screen of one row shows just the minibuffer line.
  const std::uint16_t minibuffer_rows = std::min<std::uint16_t>(height, 1);
  const std::uint16_t mode_rows = std::min<std::uint16_t>(height - minibuffer_rows, 1);
  const auto pane_rows = static_cast<std::uint16_t>(height - minibuffer_rows - mode_rows);
  return {
      .text_pane = {0, 0, width, pane_rows},
      .mode_line = {0, pane_rows, width, mode_rows},
      .minibuffer_line = {0, static_cast<std::uint16_t>(pane_rows + mode_rows), width,
                          minibuffer_rows},
  };
}

std::uint64_t visible_rows(const ScreenLayout& layout) {
  constexpr std::uint16_t borders = 2 * border_width;
  return layout.text_pane.height < borders ? 0 : std::uint64_t{layout.text_pane.height} - borders;
}

}  // namespace wrenix::screen
