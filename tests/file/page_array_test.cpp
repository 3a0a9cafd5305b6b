/*
 * Checks that a PageArray keeps its values through resizing, copying and moving, and that elements
 * it gains are zero. Each element gets a value worked out from its index, so a lost or misplaced
 * one shows up. The sizes are chosen around the page boundary, where growth may need other memory.
 */
#include "file/page_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace wrenix::file {
namespace {

// Fills [0, size) with values that tell each element apart.
void fill(PageArray<std::uint64_t>& array) {
  for (std::size_t i = 0; i < array.size(); ++i) {
    array[i] = i * 7 + 1;
  }
}

void expect_filled(const PageArray<std::uint64_t>& array, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(array[i], i * 7 + 1) << "element " << i;
  }
}

TEST(PageArray, KeepsItsElementsAcrossGrowthAndNewOnesAreZero) {
  struct Case {
    std::string_view name;
    std::size_t size;
    std::size_t resized;
  };
  // 512 elements fill a page of 4 KiB.
  const Case cases[] = {
      {"grows within its page", 10, 400},
      {"grows past its page", 10, 5000},
      {"grows from nothing", 0, 3},
      {"shrinks within its page, then grows back", 400, 10},
      {"shrinks past pages, then grows back", 5000, 10},
      {"shrinks to nothing", 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageArray<std::uint64_t> array(c.size);
    fill(array);
    array.resize(c.resized);
    expect_filled(array, std::min(c.size, c.resized));
    // Grows one past the larger size, so elements dropped by a shrink come back. From 400 to 10
    // and then to 401, elements 10 to 400 must read zero and not their old values.
    array.resize(std::max(c.size, c.resized) + 1);
    for (std::size_t i = std::min(c.size, c.resized); i < array.size(); ++i) {
      ASSERT_EQ(array[i], 0u) << "element " << i;
    }
  }
}

TEST(PageArray, PushesCopiesAndMoves) {
  PageArray<std::uint64_t> array;
  for (std::uint64_t i = 0; i < 3000; ++i) {
    array.push_back(i * 7 + 1);
  }
  PageArray<std::uint64_t> copy = array;
  // Changing the copy must leave the original's first element at 1, which the next line checks.
  copy[0] = 0;
  expect_filled(array, 3000);
  array.pop_back();
  EXPECT_EQ(array.size(), 2999u);
  array.resize(3000);
  EXPECT_EQ(array[2999], 0u);

  PageArray<std::uint64_t> moved = std::move(copy);
  EXPECT_EQ(moved.size(), 3000u);
  EXPECT_EQ(moved[1], 8u);
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is checked
  EXPECT_EQ(copy.size(), 0u);  // left empty, fit for reuse
}

}  // namespace
}  // namespace wrenix::file
