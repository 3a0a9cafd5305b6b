/*
 * Checks the whole byte string GiveBackBytes builds for a given number of rows.
 */
#include "term/give_back.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace wrenix::term {
namespace {

// A line feed on the bottom row scrolls, hence the move there first; zero rows have no such
// position, so only CR LF follows.
TEST(GiveBackBytes, EndOnAFreshLineBelowTheFrame) {
  constexpr std::string_view restore = "\x1b[0m\x1b[?1036r\x1b[?25h";
  const struct {
    std::uint16_t rows;
    std::string_view move;
  } cases[] = {
      {24, "\x1b[24;1H\r\n"}, {1, "\x1b[1;1H\r\n"}, {65535, "\x1b[65535;1H\r\n"}, {0, "\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(GiveBackBytes(c.rows).view(), std::string(restore) + std::string(c.move));
  }
}

}  // namespace
}  // namespace wrenix::term
