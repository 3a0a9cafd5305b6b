/*
 * Paints one whole screen into a cell grid: a bordered, titled text pane, a mode line and a
 * minibuffer line. draw_frame readies the grid, then compose_frame clips each layout rectangle to
 * it and hands the result to a painter. The painters rely on that clipping, as they compute right
 * and bottom edges without checking them against the grid.
 */
#include "screen/frame.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "screen/clip.hpp"
#include "screen/text_painter.hpp"
#include "screen/text_view.hpp"

namespace wrenix::screen {
namespace {

constexpr std::string_view title = "Wrenedit";

// Needs a pane at least one cell wide and high, or right or bottom would fall before its start.
// Both are inclusive: at x 0 and 80 wide, right is 79 and the top edge's loop covers columns 1 to
// 78.
void draw_border(term::Grid& grid, const Rect& pane, const Palette& palette) {
  const int left = pane.x;
  const int top = pane.y;
  const int right = pane.x + pane.width - 1;
  const int bottom = pane.y + pane.height - 1;
  const auto put = [&](int x, int y, std::string_view glyph) {
    grid.put(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), glyph, 1, palette.accent,
             palette.pane_bg);
  };
  for (int x = left + 1; x < right; ++x) {
    put(x, top, "─");
    put(x, bottom, "─");
  }
  for (int y = top + 1; y < bottom; ++y) {
    put(left, y, "│");
    put(right, y, "│");
  }
  // On a pane one cell wide or high the corners share cells; the top and left ones win.
  put(right, bottom, "┘");
  put(right, top, "┐");
  put(left, bottom, "└");
  put(left, top, "┌");
}

void draw_text_pane(term::Grid& grid, const document::EditorState& state, const Palette& palette,
                    const Rect& pane) {
  if (pane.width == 0 || pane.height == 0) {
    return;
  }
  grid.fill(pane.x, pane.y, pane.width, pane.height, palette.accent, palette.pane_bg);
  draw_border(grid, pane, palette);
  const auto right = static_cast<std::uint16_t>(pane.x + pane.width - 1);
  // Painted after the border because it overwrites part of the top row. Its end is exclusive, as
  // in draw_line, so the right corner stays intact.
  paint_text(grid,
             {static_cast<std::uint16_t>(pane.x + border_width), pane.y, right, palette.title_fg,
              palette.accent},
             title);
  // A pane thinner than its two borders gets an empty interior; without the max, a difference of
  // -1 would become 65535 in the cast.
  const Rect interior{static_cast<std::uint16_t>(pane.x + border_width),
                      static_cast<std::uint16_t>(pane.y + border_width),
                      static_cast<std::uint16_t>(std::max(pane.width - 2 * border_width, 0)),
                      static_cast<std::uint16_t>(std::max(pane.height - 2 * border_width, 0))};
  render_text_view(grid, state.lines, state.scroll_offset, palette, interior);
}

// One row in fixed colours with a text from its first column.
void draw_line(term::Grid& grid, const Rect& line, std::string_view text, term::Color fg,
               term::Color bg) {
  if (line.width == 0 || line.height == 0) {
    return;
  }
  grid.fill(line.x, line.y, line.width, 1, fg, bg);
  paint_text(grid, {line.x, line.y, static_cast<std::uint16_t>(line.x + line.width), fg, bg}, text);
}

std::string mode_line_text(const document::EditorState& state) {
  std::string text = " ";
  text += mode_display_text(state.mode);
  text += " :: ";
  text += state.file_path;
  return text;
}

}  // namespace

std::string_view mode_display_text(document::Mode mode) {
  constexpr std::array<std::string_view, 3> texts{"Edit", "Minor", "Major"};
  // Indexed by the enumerator's value, so the texts must keep the enum's order; a value above 2
  // makes at() throw.
  return texts.at(static_cast<std::size_t>(mode));
}

void compose_frame(term::Grid& grid, const document::EditorState& state, const Palette& palette,
                   const ScreenLayout& layout) {
  draw_text_pane(grid, state, palette, clip_to_grid(layout.text_pane, grid));
  draw_line(grid, clip_to_grid(layout.mode_line, grid), mode_line_text(state), term::Color::Black,
            term::Color::White);
  draw_line(grid, clip_to_grid(layout.minibuffer_line, grid), state.minibuffer, term::Color::Cyan,
            term::Color::Black);
}

void draw_frame(term::Grid& grid, term::TerminalSize size, const document::EditorState& state,
                const Palette& palette, const ScreenLayout& layout) {
  // A grid of the right size is reused, but blanked first so that nothing of the last frame shows
  // through where this one paints nothing.
  if (grid.width() == size.columns && grid.height() == size.rows) {
    grid.fill(0, 0, size.columns, size.rows, term::Color::Default, term::Color::Default);
  } else {
    grid = term::Grid(size.columns, size.rows);
  }
  compose_frame(grid, state, palette, layout);
}

}  // namespace wrenix::screen
