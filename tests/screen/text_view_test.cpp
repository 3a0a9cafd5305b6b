/*
 * Renders document lines into a small grid and compares text and colours with expected rows. Each
 * case goes through render(), whose area starts at column 1 and is two rows high, so column 0, the
 * last column and the third row must stay untouched in each picture.
 */
#include "screen/text_view.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "grid_picture.hpp"

namespace wrenix::screen {
namespace {

// The interior sits in a grid one cell wider on each side and one row higher, so the
// untouched cells around it show that nothing is written outside.
ScreenPicture render(const document::Lines& lines, std::uint64_t scroll_offset,
                     std::uint16_t interior_width = 10) {
  term::Grid grid(static_cast<std::uint16_t>(interior_width + 2), 3);
  render_text_view(grid, lines, scroll_offset, Palette{}, {1, 0, interior_width, 2});
  return picture_of(grid);
}

// Many short lines are the way to reach line numbers of five and six digits.
document::Lines repeated_lines(std::size_t count) {
  return document::Lines(std::vector<std::string>(count, "x"));
}

TEST(TextViewTest, ShowsTheLinesFromTheScrollOffsetAfterTheirNumbers) {
  // Adding even one row to this offset overflows 64 bits, so the view must not wrap round to the
  // first lines.
  constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  const std::string blank(12, ' ');
  // Offsets count from 0 and the numbers shown from 1. A gutter is the number, right-aligned in at
  // least four cells, and a blank. It is sized for each row by itself: 10000 takes six cells while
  // 9999 above it takes five, so their texts do not line up.
  const struct {
    std::string_view name;
    document::Lines lines;
    std::uint64_t scroll_offset;
    std::vector<std::string> rows;
  } cases[] = {
      {"first lines at the top",
       document::Lines({"ab", "cd", "ef"}),
       0,
       {"    1 ab    ", "    2 cd    ", blank}},
      {"document shorter than the pane",
       document::Lines({"ab"}),
       0,
       {"    1 ab    ", blank, blank}},
      {"empty document", document::Lines(), 0, {blank, blank, blank}},
      {"scrolled", document::Lines({"a", "b", "c"}), 1, {"    2 b     ", "    3 c     ", blank}},
      {"scroll offset at the end", document::Lines({"a", "b"}), 2, {blank, blank, blank}},
      {"scroll offset far past the end", document::Lines({"a", "b"}), huge, {blank, blank, blank}},
      {"empty line shows only its number",
       document::Lines({"", "x"}),
       0,
       {"    1       ", "    2 x     ", blank}},
      {"long line cut at the edge",
       document::Lines({"abcdefghij"}),
       0,
       {"    1 abcde ", blank, blank}},
      {"wide character the edge would split is left out",
       document::Lines({"日本語"}),
       0,
       {"    1 日本  ", blank, blank}},
      {"five-digit number widens the gutter",
       repeated_lines(10000),
       9998,
       {" 9999 x     ", " 10000 x    ", blank}},
      {"six-digit number", repeated_lines(123456), 123455, {" 123456 x   ", blank, blank}},
      {"control characters take one cell each",
       document::Lines({"\t\x1b\r\x7f\u0085"}),
       0,
       {"    1  ␛␍␡\uFFFD ", blank, blank}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render(c.lines, c.scroll_offset).text, c.rows);
  }
}

TEST(TextViewTest, CutsTheGutterOfANarrowInterior) {
  EXPECT_EQ(render(repeated_lines(10000), 9999, 3).text,
            (std::vector<std::string>{" 100 ", "     ", "     "}));
}

TEST(TextViewTest, ColoursTheGutterAndTheText) {
  const ScreenPicture picture = render(document::Lines({"ab", ""}), 0);
  // Colour ends with the text, and the empty line has only its five gutter cells coloured. The
  // cells after that are left to whoever filled the area before.
  EXPECT_EQ(picture.fg, (std::vector<std::string>{".WWWWWyy....", ".WWWWW......", "............"}));
  EXPECT_EQ(picture.bg, (std::vector<std::string>{".kkkkkkk....", ".kkkkk......", "............"}));
}

}  // namespace
}  // namespace wrenix::screen
