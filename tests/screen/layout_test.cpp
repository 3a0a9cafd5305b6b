/*
 * Checks how a screen size is split into a text pane, a mode line and a minibuffer line, and how
 * many text rows a pane of a given height shows. Both tests walk a table of sizes. Rectangles are
 * compared as text, so a failure prints readable numbers.
 */
#include "screen/layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wrenix::screen {
namespace {

// The mode line of an 80 by 24 screen reads "0,22 80x1".
std::string describe(const Rect& rect) {
  return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) +
         "x" + std::to_string(rect.height);
}

TEST(ComputeLayoutTest, StacksThePaneAboveTheModeLineAndTheMinibufferLine) {
  const struct {
    std::string_view name;
    std::uint16_t width;
    std::uint16_t height;
    // When rows run short the pane goes empty first, then the mode line; the minibuffer line keeps
    // the last row.
    Rect text_pane;
    Rect mode_line;
    Rect minibuffer_line;
  } cases[] = {
      {"ordinary screen", 80, 24, {0, 0, 80, 22}, {0, 22, 80, 1}, {0, 23, 80, 1}},
      {"three rows: a pane of one", 10, 3, {0, 0, 10, 1}, {0, 1, 10, 1}, {0, 2, 10, 1}},
      {"two rows: no pane", 10, 2, {0, 0, 10, 0}, {0, 0, 10, 1}, {0, 1, 10, 1}},
      {"one row: the minibuffer line only", 10, 1, {0, 0, 10, 0}, {0, 0, 10, 0}, {0, 0, 10, 1}},
      {"no rows", 10, 0, {0, 0, 10, 0}, {0, 0, 10, 0}, {0, 0, 10, 0}},
      {"no columns", 0, 4, {0, 0, 0, 2}, {0, 2, 0, 1}, {0, 3, 0, 1}},
      {"largest screen",
       65535,
       65535,
       {0, 0, 65535, 65533},
       {0, 65533, 65535, 1},
       {0, 65534, 65535, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenLayout layout = compute_layout(c.width, c.height);
    EXPECT_EQ(describe(layout.text_pane), describe(c.text_pane));
    EXPECT_EQ(describe(layout.mode_line), describe(c.mode_line));
    EXPECT_EQ(describe(layout.minibuffer_line), describe(c.minibuffer_line));
  }
}

TEST(VisibleRows, ArePaneHeightLessTheBordersAndNeverNegative) {
  struct Row {
    std::uint16_t pane_height;
    std::uint64_t rows;
  };
  // The borders take two rows, so 24 leaves 22; heights 0 and 1 must give 0, not wrap round below
  // zero.
  const Row cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {24, 22}, {65535, 65533}};
  for (const Row& c : cases) {
    SCOPED_TRACE(c.pane_height);
    EXPECT_EQ(visible_rows(ScreenLayout{.text_pane = {.width = 80, .height = c.pane_height}}),
              c.rows);
  }
}

}  // namespace
}  // namespace wrenix::screen
