/*
 * Checks that drawable_size caps each side at 10'000 and the whole at 16'000'000 cells.
 */
#include "term/drawable_size.hpp"

#include <gtest/gtest.h>

namespace wrenix::term {
namespace {

// Rows give way to the cell limit: 4'000 by 5'000 would be 20'000'000 cells, so 4'000 rows remain.
TEST(DrawableSize, ClampsWhatNoGridCouldHold) {
  const struct {
    TerminalSize size;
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
