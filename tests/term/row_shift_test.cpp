/*
 * Checks how rows that moved by one line are found, turned into terminal sequences and shown.
 * find_row_shift compares two grids and yields a RowShift, and write_row_shift turns one into
 * escape sequences. The last test runs a series of frames through one ScreenWriter into a virtual
 * terminal and compares the screen after each.
 */
#include "term/row_shift.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness/virtual_screen.hpp"
#include "support/screen_check.hpp"
#include "term/screen_writer.hpp"

namespace wrenix::term {
namespace {

// Rows of text over a last row that never moves, as the pane over the status lines.
Grid screen_of(const std::vector<std::string>& rows, std::uint16_t width = 8) {
  Grid grid(width, static_cast<std::uint16_t>(rows.size() + 1));
  grid.fill(0, 0, width, grid.height(), Color::Yellow, Color::Black);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    grid.put_ascii(0, static_cast<std::uint16_t>(y), rows[y], Color::Yellow, Color::Black);
  }
  // The status row comes right after the text, hence the height of rows.size() + 1. With the
  // four-row cases below it is row 4, so no expected shift, ending at row 3, may touch it.
  grid.put_ascii(0, static_cast<std::uint16_t>(rows.size()), "status", Color::Black, Color::White);
  return grid;
}

TEST(RowShift, FindsTheRowsThatMovedByOne) {
  struct Case {
    std::string_view name;
    std::vector<std::string> shown;
    std::vector<std::string> next;
    std::optional<RowShift> expected;
  };
  // An expected value holds the first and last row of the region, both included, then true for up.
  // The region takes in the row that is left free: in "a line inserted in the middle" the texts of
  // rows 1 and 2 move to 2 and 3, which gives {1, 3, false}.
  const Case cases[] = {
      {"scrolled up a line",
       {"one", "two", "three", "four"},
       {"two", "three", "four", "five"},
       RowShift{0, 3, true}},
      {"scrolled down a line",
       {"two", "three", "four", "five"},
       {"one", "two", "three", "four"},
       RowShift{0, 3, false}},
      {"a line inserted in the middle",
       {"one", "two", "three", "four"},
       {"one", "new", "two", "three"},
       RowShift{1, 3, false}},
      {"a line deleted in the middle",
       {"one", "two", "three", "four"},
       {"one", "three", "four", "five"},
       RowShift{1, 3, true}},
      {"lines moved under line numbers that stay",
       {"1 one", "2 two", "3 three", "4 four"},
       {"1 one", "2 new", "3 two", "4 three"},
       RowShift{1, 3, false}},
      {"lines joined under line numbers that stay",
       {"1 one", "2 two", "3 three", "4 four"},
       {"1 one", "2 three", "3 four", "4"},
       RowShift{1, 3, true}},
      {"one row moved is not worth a shift",
       {"one", "two", "three", "four"},
       {"two", "x", "y", "z"},
       std::nullopt},
      {"nothing moved",
       {"one", "two", "three", "four"},
       {"one", "two", "tree", "four"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_row_shift(screen_of(c.shown), screen_of(c.next)), c.expected);
  }
}

TEST(RowShift, WritesTheRegionTheLineAndTheReset) {
  FrameWriterState state{.cursor_x = 3, .cursor_y = 2, .fg = Color::Yellow, .bg = Color::Black};
  std::string out;
  write_row_shift({1, 20, true}, state, out);
  // Rows count from 0 in RowShift and from 1 in the sequences, so rows 1 to 20 become the scroll
  // region 2;21. Deleting the line at its top pulls the rest up; inserting one there, as in the
  // next case, pushes them down. The final reset keeps later scrolling from being confined to the
  // region.
  EXPECT_EQ(out, "\x1b[2;21r\x1b[2;1H\x1b[M\x1b[r");
  out.clear();
  write_row_shift({0, 3, false}, state, out);
  EXPECT_EQ(out, "\x1b[1;4r\x1b[1;1H\x1b[L\x1b[r");
  // Setting or resetting the scroll region moves the terminal's cursor, so the remembered position
  // has to be dropped. None of the sequences changes colours, so those stay known.
  EXPECT_FALSE(state.cursor_x.has_value());
  EXPECT_EQ(state.fg, Color::Yellow);
}

// What a terminal shows after each frame is the frame, whether rows moved or not.
TEST(RowShift, TheTerminalShowsEveryFrameExactly) {
  const std::vector<std::string> lines{"alpha", "beta", "gamma", "delta", "alpha",
                                       "alpha", "eps",  "zeta",  "eta",   "theta"};
  // Five rows starting at line `first`, blank past the end: view(9) is "theta" and four empty
  // rows. The repeated "alpha" lines give rows that look alike without having moved.
  const auto view = [&](std::size_t first) {
    std::vector<std::string> rows;
    for (std::size_t i = first; i < first + 5; ++i) {
      rows.push_back(i < lines.size() ? lines[i] : "");
    }
    return rows;
  };
  // Each frame is drawn over the one before, so the order matters: view(1) to view(2) moves by one
  // row, view(1) to view(3) by two. In the last frame the numbers grow to two digits, which also
  // pushes text one column sideways.
  const std::vector<std::vector<std::string>> frames{
      view(0),
      view(1),
      view(2),
      view(1),
      view(3),
      view(5),
      view(4),
      view(3),
      {"new", "beta", "gamma", "delta", "alpha"},
      view(1),
      view(0),
      view(9),
      view(8),
      {"1 alpha", "2 beta", "3 gamma", "4 delta", "5 eps"},
      {"1 alpha", "2 new", "3 beta", "4 gamma", "5 delta"},
      {"1 alpha", "2 beta", "3 gamma", "4 delta", "5"},
      {"8 alpha", "9 beta", "10 gamma", "11 delta", "12"}};
  const TerminalSize size{8, 6};
  ScreenWriter writer(size);
  e2e::VirtualScreen terminal(size.columns, size.rows);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    const Grid expected = screen_of(frames[f]);
    // The writer gets a copy, so the comparison uses a grid it never touched.
    Grid frame = expected;
    std::string out;
    writer.show(frame, {}, out);
    terminal.feed(out);
    // Stops at the first wrong frame, as the later ones build on the same writer and screen.
    ASSERT_EQ(support::screen_differences(terminal, expected, {}), "");
  }
}

}  // namespace
}  // namespace wrenix::term
