/*
 * Checks where cursor_position puts the terminal cursor for a given state and screen size. In Edit
 * it is the document cursor moved by 6 columns and 1 row; in Minor and Major it is the minibuffer
 * cursor on the last row. Both are limited to the screen's last cell, or to 0, 0 on an empty
 * screen.
 */
#include "screen/cursor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

#include "screen/layout.hpp"

namespace wrenix::screen {
namespace {

using document::Mode;

// Plain 64-bit addition of the 6-column offset to this value would wrap round to 5.
constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();

TEST(CursorPositionTest, FollowsTheTextInEditAndTheMinibufferOtherwise) {
  const struct {
    std::string_view name;
    Mode mode;
    std::uint64_t cursor_col;
    std::uint64_t cursor_row;
    std::uint64_t minibuffer_cursor;
    std::uint16_t screen_width;
    std::uint16_t screen_height;
    term::CursorPosition expected;
  } cases[] = {
      {"start of the document", Mode::Edit, 0, 0, 7, 80, 24, {6, 1}},
      {"inside the pane", Mode::Edit, 3, 4, 0, 80, 24, {9, 5}},
      {"rows beyond the pane are not limited to it", Mode::Edit, 0, 20, 0, 80, 24, {6, 21}},
      {"a row past the screen stops on its last row", Mode::Edit, 0, 40, 0, 80, 24, {6, 23}},
      {"a column past the screen stops on its last column", Mode::Edit, 90, 0, 0, 80, 24, {79, 1}},
      {"a two-row screen keeps the row offset", Mode::Edit, 2, 0, 0, 80, 2, {8, 1}},
      {"a one-row screen keeps the cursor on it", Mode::Edit, 0, 0, 0, 30, 1, {6, 0}},
      {"a one-cell screen keeps the cursor on it", Mode::Edit, 0, 0, 0, 1, 1, {0, 0}},
      {"an empty screen puts the cursor at its corner", Mode::Edit, 3, 3, 0, 0, 0, {0, 0}},
      {"Edit saturates at the screen's edge", Mode::Edit, 65530, 65535, 0, 80, 24, {79, 23}},
      {"Edit saturates without wrapping", Mode::Edit, huge, huge, 0, 80, 24, {79, 23}},
      {"the largest screen's last cell", Mode::Edit, 65530, 65535, 0, 65535, 65535, {65534, 65534}},
      {"Minor goes to the minibuffer line", Mode::Minor, 3, 4, 0, 80, 24, {0, 23}},
      {"Major goes to the minibuffer cursor", Mode::Major, 3, 4, 12, 80, 24, {12, 23}},
      {"minibuffer line of a two-row screen", Mode::Minor, 0, 0, 5, 80, 2, {5, 1}},
      {"Minor saturates", Mode::Minor, 0, 0, 65536, 80, 24, {79, 23}},
      {"Major saturates without wrapping", Mode::Major, 0, 0, huge, 80, 24, {79, 23}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    document::EditorState state;
    state.mode = c.mode;
    state.cursor_col = c.cursor_col;
    state.cursor_row = c.cursor_row;
    state.minibuffer_cursor = c.minibuffer_cursor;
    // The layout comes from the same size as the expected cell. For example, column 3 and row 4 in
    // Edit give 9 and 5, while 65530 + 6 is 65536, which would become 0 if cut to 16 bits before
    // being limited to 79.
    const term::CursorPosition at =
        cursor_position(state, compute_layout(c.screen_width, c.screen_height));
    EXPECT_EQ(at.column, c.expected.column);
    EXPECT_EQ(at.row, c.expected.row);
  }
}

}  // namespace
}  // namespace wrenix::screen
