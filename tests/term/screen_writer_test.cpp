#include "term/screen_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

// From one edge size to the next, each drawn, scrolled and drawn again with the cursor
// placed: every step is defined (the sanitizers end the test on any that is not), and a
// window without cells gets no cells written.
TEST(ScreenWriter, DrawsAtEveryEdgeSize) {
  const std::vector<TerminalSize> sizes{{0, 0}, {0, 24}, {80, 0},    {1, 1},
                                        {0, 0}, {2, 3},  {65535, 1}, {1, 65535}};
  ScreenWriter writer(TerminalSize{0, 0});
  for (const TerminalSize size : sizes) {
    SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
    std::string out;
    Grid first = composed(size, 0);
    writer.show(first, {}, out);
    std::string scrolled;
    Grid second = composed(size, 1);
    const CursorCommand commands[] = {
        {.kind = CursorCommand::Kind::MoveTo, .column = 5, .row = 70},
        {.kind = CursorCommand::Kind::Show},
    };
    writer.show(second, commands, scrolled);
    if (size.columns == 0 || size.rows == 0) {
      EXPECT_EQ(scrolled.find("line"), std::string::npos);
      std::string again;
      Grid third = composed(size, 1);
      writer.show(third, {}, again);
      EXPECT_EQ(again, sequences::hide_cursor);
    }
  }
}

}  // namespace
}  // namespace wrenix::term
