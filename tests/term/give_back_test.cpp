/*
 * Pins two small size rules with tables of inputs: the bytes sent on giving the terminal back, and
 * the size drawn for a given terminal size.
 */
#include "term/give_back.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "term/drawable_size.hpp"

namespace wrenix::term {
namespace {

TEST(GiveBackBytes, EndOnAFreshLineBelowTheFrame) {
  constexpr std::string_view restore = "\x1b[0m\x1b[?1036r\x1b[?25h";
  const struct {
    // With 0 rows there is no last row to move to, so only the line break follows the restore
    // bytes.
    std::uint16_t rows;
    std::string_view move;
  } cases[] = {
      {24, "\x1b[24;1H\r\n"}, {1, "\x1b[1;1H\r\n"}, {65535, "\x1b[65535;1H\r\n"}, {0, "\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(GiveBackBytes(c.rows).view(), std::string(restore) + std::string(c.move));
  }
}

TEST(DrawableSize, ClampsWhatNoGridCouldHold) {
  const struct {
    TerminalSize size;
    // Sides stop at 10'000, then rows shrink to keep 16'000'000 cells: 4'000 columns allow 4'000
    // rows.
    TerminalSize drawn;
  } cases[] = {
      {{80, 24}, {80, 24}},
      {{0, 0}, {0, 0}},
      {{10'000, 1'600}, {10'000, 1'600}},
      {{65535, 1}, {10'000, 1}},
      {{1, 65535}, {1, 10'000}},
      {{65535, 65535}, {10'000, 1'600}},
      {{4'000, 5'000}, {4'000, 4'000}},
      {{0, 65535}, {0, 10'000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.columns << "x" << c.size.rows);
    EXPECT_EQ(drawable_size(c.size), c.drawn);
  }
}

}  // namespace
}  // namespace wrenix::term
