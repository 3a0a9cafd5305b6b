#include "term/screen_writer.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness/virtual_screen.hpp"
#include "support/failing_allocation.hpp"
#include "support/screen_check.hpp"
#include "term/sequences.hpp"

namespace wrenix::term {
namespace {

// Rows of text, the first `first` rows scrolled off, and an emoji in the last cells.
Grid composed(TerminalSize size, int first) {
  Grid grid(size.columns, size.rows);
  grid.fill(0, 0, grid.width(), grid.height(), Color::Yellow, Color::Black);
  for (std::uint16_t y = 0; y < grid.height(); ++y) {
    grid.put_ascii(0, y, "line " + std::to_string(y + first), Color::Yellow, Color::Black);
  }
  const auto x = static_cast<std::uint16_t>(grid.width() > 2 ? grid.width() - 2 : 0);
  const auto y = static_cast<std::uint16_t>(grid.height() > 0 ? grid.height() - 1 : 0);
  grid.put(x, y, "\U0001F600", 2, Color::White, Color::Black);
  return grid;
}

// From one edge size to the next, each drawn, scrolled and drawn again with the cursor sent
// past the screen: every step is defined (the sanitizers end the test on any that is not), a
// terminal shows each frame with the cursor stopped at its edge, and a window without cells
// gets no cells written.
TEST(ScreenWriter, DrawsAtEveryEdgeSize) {
  const std::vector<TerminalSize> sizes{{0, 0}, {0, 24}, {80, 0},    {1, 1},
                                        {0, 0}, {2, 3},  {65535, 1}, {1, 65535}};
  constexpr CursorPosition past_the_screen{5, 70};
  ScreenWriter writer(TerminalSize{0, 0});
  e2e::VirtualScreen terminal(1, 1);
  for (const TerminalSize size : sizes) {
    SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
    std::string out;
    Grid first = composed(size, 0);
    writer.show(first, {}, out);
    const Grid expected = composed(size, 1);
    Grid second = expected;
    writer.show(second, past_the_screen, out);
    if (size.columns == 0 || size.rows == 0) {
      EXPECT_EQ(out.find("line"), std::string::npos);
      std::string again;
      Grid third = composed(size, 1);
      writer.show(third, {}, again);
      EXPECT_EQ(again, std::string(sequences::hide_cursor) + "\x1b[1;1H" +
                           std::string(sequences::show_cursor));
      continue;
    }
    terminal.resize(size.columns, size.rows);
    terminal.feed(out);
    EXPECT_EQ(support::screen_differences(terminal, expected, past_the_screen), "");
  }
}

std::string screen_text(const e2e::VirtualScreen& terminal) {
  std::string text;
  for (int row = 0; row < terminal.rows(); ++row) {
    text += terminal.row_text(row) + "\n";
  }
  return text;
}

std::string grid_text(const Grid& grid) {
  std::string text;
  for (std::uint16_t y = 0; y < grid.height(); ++y) {
    for (std::uint16_t x = 0; x < grid.width(); ++x) {
      if (grid.at(x, y).kind != CellKind::WideRight) {
        text += grid.text(x, y);
      }
    }
    text += "\n";
  }
  return text;
}

// A frame that runs out of memory part-way (its rows shifted, its bytes half made, at a new
// size) sends nothing, and the frame after it brings the screen where it should be.
TEST(ScreenWriter, AFrameWithoutTheMemoryItNeedsLeavesTheNextOneWhole) {
  struct Case {
    std::string_view name;
    TerminalSize next;  // the size of the frame that runs short
    int scrolled;       // how far its text moved
  };
  const Case cases[] = {
      {"rows shifted up", {20, 6}, 1},
      {"rows shifted down", {20, 6}, -1},
      {"a new size", {24, 7}, 0},
  };
  const TerminalSize size{20, 6};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t nth = 0;; ++nth) {
      SCOPED_TRACE(testing::Message() << "refused allocation " << nth);
      ScreenWriter writer(size);
      e2e::VirtualScreen terminal(size.columns, size.rows);
      std::string out;
      Grid first = composed(size, 5);
      writer.show(first, {}, out);
      terminal.feed(out);
      Grid next = composed(c.next, 5 + c.scrolled);
      std::string lost;
      bool refused = false;
      {
        const support::FailingAllocation failing(nth);
        try {
          writer.show(next, {}, lost);
        } catch (const std::bad_alloc&) {
          refused = failing.refused();
        }
      }
      if (!refused) {
        break;
      }
      terminal.resize(c.next.columns, c.next.rows);
      const Grid expected = composed(c.next, 7);
      Grid after = expected;
      out.clear();
      writer.show(after, {}, out);
      terminal.feed(out);
      EXPECT_EQ(screen_text(terminal), grid_text(expected));
    }
  }
}

}  // namespace
}  // namespace wrenix::term
