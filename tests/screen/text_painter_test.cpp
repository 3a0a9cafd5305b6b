#include "screen/text_painter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "grid_picture.hpp"
#include "support/repeat.hpp"
#include "support/script_samples.hpp"
#include "term/display_width.hpp"

namespace wrenix::screen {
namespace {

using support::repeat;
using term::Color;

// Paints into cells [1, 6) of an 8-cell row, so the untouched cells on either side show
// that nothing lands outside the area.
struct Painted {
  std::string text;
  std::string fg;
  std::uint16_t next_column = 0;
};

Painted paint(std::string_view text) {
  term::Grid grid(8, 1);
  const std::uint16_t next = paint_text(grid, {1, 0, 6, Color::Yellow, Color::Black}, text);
  const ScreenPicture picture = picture_of(grid);
  return {picture.text[0], picture.fg[0], next};
}

TEST(TextPainterTest, PlacesGraphemesByDisplayWidthInsideTheArea) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::string_view shown;
    std::string_view fg;
    std::uint16_t next_column;
  } cases[] = {
      {"short text", "ab", " ab     ", ".yy.....", 3},
      {"cut at the area's end", "abcdefgh", " abcde  ", ".yyyyy..", 6},
      {"wide characters take two cells", "日本", " 日本   ", ".yyyy...", 5},
      {"a wide character the edge would split is left out", "日本語", " 日本   ", ".yyyy...", 5},
      {"nothing after a left-out wide character", "abcd日e", " abcd   ", ".yyyy...", 5},
      {"combining sequence in one cell", "e\u0301x", " e\u0301x     ", ".yy.....", 3},
      {"a mark joins the last letter of a plain run", "abe\u0301x", " abe\u0301x   ", ".yyyy...",
       5},
      {"a mark joins the letter in the area's last cell", "abcde\u0301f", " abcde\u0301  ",
       ".yyyyy..", 6},
      {"mark without a base takes no cell", "\u0301x", " x      ", ".y......", 2},
      {"zero-width character takes no cell", "a\u200Bb", " ab     ", ".yy.....", 3},
      {"ZWJ emoji sequence", "\U0001F469\u200D\U0001F467!", " \U0001F469\u200D\U0001F467!    ",
       ".yyy....", 4},
      {"tab shows as one blank", "a\tb", " a b    ", ".yyy....", 4},
      {"ESC and CR LF show their pictures", "\x1b[\r\n", " ␛[␍␊   ", ".yyyy...", 5},
      {"DEL, NUL and a C1 control", std::string_view("\x7f\0\u009B", 4), " ␡␀\uFFFD    ",
       ".yyy....", 4},
      {"invalid bytes show one U+FFFD each", "\xe6\x97|\xff", " \uFFFD\uFFFD|\uFFFD   ", ".yyyy...",
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Painted painted = paint(c.text);
    EXPECT_EQ(painted.text, c.shown);
    EXPECT_EQ(painted.fg, c.fg);
    EXPECT_EQ(painted.next_column, c.next_column);
  }
}

TEST(TextPainterTest, EmptyAreaPaintsNothing) {
  term::Grid grid(4, 1);
  EXPECT_EQ(paint_text(grid, {2, 0, 2, Color::Yellow, Color::Black}, "abc"), 2);
  EXPECT_EQ(picture_of(grid).fg[0], "....");
}

// A row reads only as much of its text as its cells could ever need, so a line of millions
// of zero-width characters costs no more than a short one.
TEST(TextPainterTest, DoesNotReadFarPastWhatTheRowCanShow) {
  EXPECT_EQ(paint(std::string("a").append(repeat("\u200B", 10000)) + "b").text, " a      ");
  // One cluster longer than anything a cell can hold: where it ends is never looked for.
  EXPECT_EQ(paint("ab" + repeat("\u0301", 10000) + "x").text, " a      ");
}

// The painter's three ways (plain ASCII runs, runs of single code points, the segmentation)
// against the last alone: every script the benchmarks draw, in areas that cut it anywhere,
// gives the same cells, their width agreement included, as a put per grapheme.
TEST(TextPainterTest, TheShortcutsPaintWhatTheSegmentationPaints) {
  for (const support::ScriptSample& script : support::script_samples) {
    for (std::uint16_t end = 2; end < 20; ++end) {
      SCOPED_TRACE(testing::Message() << script.name << ", area [1, " << end << ")");
      const TextArea area{1, 0, end, Color::Yellow, Color::Black};
      term::Grid painted(20, 1);
      const std::uint16_t next = paint_text(painted, area, script.text);
      term::Grid general(20, 1);
      int x = area.x;
      for (std::string_view rest = script.text; !rest.empty();) {
        const term::Grapheme grapheme = term::first_grapheme(rest);
        if (x + grapheme.width > end) {
          break;
        }
        if (grapheme.width > 0) {
          general.put(static_cast<std::uint16_t>(x), 0, grapheme.bytes, grapheme.width, area.fg,
                      area.bg);
        }
        x += grapheme.width;
        rest.remove_prefix(grapheme.bytes.size());
      }
      EXPECT_EQ(next, x);
      EXPECT_TRUE(painted.same_row(0, general, 0)) << picture_of(painted).text[0] << "\n"
                                                   << picture_of(general).text[0];
    }
  }
}

}  // namespace
}  // namespace wrenix::screen
