/*
 * Checks whole composed screens, cell by cell. The helper frame() lays out a grid, has
 * compose_frame draw a state into it and turns the result into rows of text and of colour letters,
 * which the tests compare with drawn pictures. Small states pin down each region's exact look, and
 * a crowded one is drawn at many sizes to show that no region writes into another. The last test
 * passes its own layout, larger than the grid, to reach the cuts at the grid's edge.
 */
#include "screen/frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "grid_picture.hpp"
#include "screen/layout.hpp"
#include "support/repeat.hpp"

namespace wrenix::screen {
namespace {

using Rows = std::vector<std::string>;
using support::repeat;

// Each region gets its own short text, so one drawn in the wrong place is easy to see. The mode
// keeps its default, which the pictures show as Edit.
document::EditorState small_state() {
  document::EditorState state;
  state.file_path = "f.txt";
  state.lines = document::Lines({"hi"});
  state.minibuffer = "mb";
  return state;
}

// Grid and layout are made from the same size, so the regions fit the grid. A test that needs them
// to disagree has to call compose_frame itself.
ScreenPicture frame(std::uint16_t width, std::uint16_t height,
                    const document::EditorState& state = small_state()) {
  term::Grid grid(width, height);
  compose_frame(grid, state, Palette{}, compute_layout(width, height));
  return picture_of(grid);
}

TEST(ComposeFrameTest, ColoursEveryRegion) {
  const ScreenPicture picture = frame(12, 6);
  EXPECT_EQ(picture.text, (Rows{
                              "┌Wrenedit──┐",
                              "│   1 hi   │",
                              "│          │",
                              "└──────────┘",
                              " Edit :: f.t",
                              "mb          ",
                          }));
  // One letter per cell. In the second row the border is M, the five cells of the line number are
  // W and "hi" is y, and the blank cells after the text have the border's M.
  EXPECT_EQ(picture.fg, (Rows{
                            "MWWWWWWWWMMM",
                            "MWWWWWyyMMMM",
                            "MMMMMMMMMMMM",
                            "MMMMMMMMMMMM",
                            "kkkkkkkkkkkk",
                            "cccccccccccc",
                        }));
  // Only the title's eight cells differ within the pane. The mode line is filled over the full
  // width, past the end of its text.
  EXPECT_EQ(picture.bg, (Rows{
                            "kMMMMMMMMkkk",
                            "kkkkkkkkkkkk",
                            "kkkkkkkkkkkk",
                            "kkkkkkkkkkkk",
                            "WWWWWWWWWWWW",
                            "kkkkkkkkkkkk",
                        }));
}

TEST(ComposeFrameTest, CjkRowsWithAndWithoutEmoji) {
  document::EditorState state = small_state();
  state.lines = document::Lines({
      "日本語のテキスト",
      "漢字😀かな",
      "한국어 👍🏽 ok",
      "家族👨‍👩‍👧と旗🇯🇵",
      "ａｂｃ全角",
  });
  // Each ideograph, kana, Hangul syllable and fullwidth letter two cells; each emoji cluster
  // (a skin tone, a family joined by ZWJ, a flag of two regional indicators) one grapheme of
  // two cells; the last one the edge would split left out.
  const ScreenPicture picture = frame(20, 9, state);
  // At width 20 the two borders and the five number cells leave 13 cells for text. Six wide
  // characters of the first line take 12; the seventh would need cells 13 and 14, so one blank
  // stands before the border.
  EXPECT_EQ(picture.text, (Rows{
                              "┌Wrenedit──────────┐",
                              "│   1 日本語のテキ │",
                              "│   2 漢字😀かな   │",
                              "│   3 한국어 👍🏽 ok │",
                              "│   4 家族👨‍👩‍👧と旗🇯🇵  │",
                              "│   5 ａｂｃ全角   │",
                              "└──────────────────┘",
                              " Edit :: f.txt      ",
                              "mb                  ",
                          }));
}

// The title gets the cells between the two corners, at most its own eight: width 10 shows it
// whole, width 9 shows seven letters and width 3 only "W". At width 1 both corners fall on the
// same cell, and the left one must remain.
TEST(ComposeFrameTest, CutsTheTitleBeforeTheTopRightCorner) {
  const struct {
    std::string_view name;
    std::uint16_t width;
    std::string top;
    std::string bottom;
    std::string top_fg;
    std::string top_bg;
  } cases[] = {
      {"wide screen", 80, "┌Wrenedit" + repeat("─", 70) + "┐", "└" + repeat("─", 78) + "┘",
       "MWWWWWWWW" + std::string(71, 'M'), "kMMMMMMMM" + std::string(71, 'k')},
      {"title fills the row", 10, "┌Wrenedit┐", "└────────┘", "MWWWWWWWWM", "kMMMMMMMMk"},
      {"title cut by one", 9, "┌Wrenedi┐", "└───────┘", "MWWWWWWWM", "kMMMMMMMk"},
      {"one title cell", 3, "┌W┐", "└─┘", "MWM", "kMk"},
      {"corners only", 2, "┌┐", "└┘", "MM", "kk"},
      {"one column: the left corners win", 1, "┌", "└", "M", "k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Four rows leave the pane two, so row 0 is its top border and row 1 its bottom border.
    const ScreenPicture picture = frame(c.width, 4);
    EXPECT_EQ(picture.text[0], c.top);
    EXPECT_EQ(picture.text[1], c.bottom);
    EXPECT_EQ(picture.fg[0], c.top_fg);
    EXPECT_EQ(picture.bg[0], c.top_bg);
  }
}

// Rows are given out from the bottom: the minibuffer line takes the first, the mode line the
// second and the pane what is left. A height of 5 therefore leaves three pane rows, one of them
// for text, and a pane of a single row shows its top border.
TEST(ComposeFrameTest, ShortScreensDrawWhatFitsFromTheBottom) {
  const struct {
    std::string_view name;
    std::uint16_t height;
    Rows rows;
  } cases[] = {
      {"pane with one line",
       5,
       {"┌Wrenedit──┐", "│   1 hi   │", "└──────────┘", " Edit :: f.t", "mb          "}},
      {"pane of border only", 4, {"┌Wrenedit──┐", "└──────────┘", " Edit :: f.t", "mb          "}},
      {"pane of one row", 3, {"┌Wrenedit──┐", " Edit :: f.t", "mb          "}},
      {"no pane", 2, {" Edit :: f.t", "mb          "}},
      {"minibuffer line only", 1, {"mb          "}},
      {"no rows", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame(12, c.height).text, c.rows);
  }
}

// The prefix " Edit :: " takes 9 cells, so at width 12 three are left for the path: the first
// ideograph fills two, and the second would cross the edge, so a blank stands in its place. An
// invalid byte shows as U+FFFD and a control character as its visible symbol, one cell each.
TEST(ComposeFrameTest, ModeLineShowsTheModeAndTheFilePath) {
  const struct {
    std::string_view name;
    document::Mode mode;
    std::string file_path;
    std::uint16_t width;
    std::string row;
  } cases[] = {
      {"Edit", document::Mode::Edit, "f.txt", 16, " Edit :: f.txt  "},
      {"Minor", document::Mode::Minor, "f.txt", 16, " Minor :: f.txt "},
      {"Major", document::Mode::Major, "f.txt", 16, " Major :: f.txt "},
      {"path wider than the screen", document::Mode::Edit, "/home/user/notes.txt", 10,
       " Edit :: /"},
      {"wide path split at the edge", document::Mode::Edit, "日本", 12, " Edit :: 日 "},
      {"invalid bytes and controls in the path", document::Mode::Edit, "a\xff\x1b]0;t\x07", 20,
       " Edit :: a\uFFFD␛]0;t␇   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    document::EditorState state = small_state();
    state.mode = c.mode;
    state.file_path = c.file_path;
    // Two rows leave no pane, so row 0 is the mode line.
    const ScreenPicture picture = frame(c.width, 2, state);
    EXPECT_EQ(picture.text[0], c.row);
    EXPECT_EQ(picture.fg[0], std::string(c.width, 'k'));
    EXPECT_EQ(picture.bg[0], std::string(c.width, 'W'));
  }
}

// Sent raw, ESC [ 2 J would clear the terminal. Shown as symbols, the text takes six cells, and
// blanks fill the other four.
TEST(ComposeFrameTest, MinibufferLineShowsTheMinibuffer) {
  const struct {
    std::string_view name;
    std::string minibuffer;
    std::string row;
  } cases[] = {
      {"empty", "", "          "},
      {"cut at the edge", "File saved successfully!", "File saved"},
      {"controls shown, not sent", "x\x1b[2J\r", "x␛[2J␍    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    document::EditorState state = small_state();
    state.minibuffer = c.minibuffer;
    const ScreenPicture picture = frame(10, 2, state);
    EXPECT_EQ(picture.text[1], c.row);
    EXPECT_EQ(picture.fg[1], std::string(10, 'c'));
    EXPECT_EQ(picture.bg[1], std::string(10, 'k'));
  }
}

// The six samples repeated 50 times make 300 lines, more than the tallest screen below has rows.
// The path, the minibuffer and several samples are wider than 500 cells. The leading "a" and "m"
// shift the wide characters by one cell, so that they meet the edge at the other parity.
document::EditorState crowded_state() {
  document::EditorState state;
  const std::vector<std::string> samples = {
      repeat("日本", 300),       std::string(1000, 'x'), repeat("e\u0301", 400),
      "a日" + repeat("本", 300), "\t\x1b\r\n\x7f\u0085", "",
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 50; ++i) {
    lines.insert(lines.end(), samples.begin(), samples.end());
  }
  state.lines = document::Lines(lines);
  state.file_path = repeat("路", 300) + "\xff";
  state.minibuffer = "m" + repeat("本", 300);
  return state;
}

// Whatever the size, the text stays inside the pane's border and no region spills into
// another: the border, the title and each region's colours are intact.
TEST(ComposeFrameTest, NoRegionSpillsOverAnotherAtAnySize) {
  const document::EditorState state = crowded_state();
  for (const std::uint16_t width : {0, 1, 2, 3, 9, 10, 11, 80, 500}) {
    for (const std::uint16_t height : {0, 1, 2, 3, 4, 5, 24, 200}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      const ScreenPicture picture = frame(width, height, state);
      // Without columns the picture is one empty string per row, and the checks below would have
      // no cells to look at.
      if (width == 0) {
        EXPECT_EQ(picture.text, Rows(height));
        continue;
      }
      const ScreenLayout layout = compute_layout(width, height);
      // The subtraction is done in int, so a width of 1 gives -1, which the clamp turns into 0.
      // Width 9 gives 7, and from 10 on the title has all 8 cells.
      const int title_cells = std::clamp(width - 2, 0, 8);
      for (int y = 0; y < layout.text_pane.height; ++y) {
        const bool top = y == 0;
        EXPECT_EQ(picture.bg[y], top ? std::string("k").append(title_cells, 'M') +
                                           std::string(width - 1 - title_cells, 'k')
                                     : std::string(width, 'k'));
        // The first and last pane rows hold the horizontal border, and a single column has no
        // right side, so the side borders are checked only between them and from width 2 on.
        if (width >= 2 && !top && y + 1 < layout.text_pane.height) {
          EXPECT_TRUE(picture.text[y].starts_with("│") && picture.text[y].ends_with("│"))
              << picture.text[y];
        }
      }
      // A pane of one row has only its top border.
      if (width >= 2 && layout.text_pane.height >= 2) {
        EXPECT_EQ(picture.text[layout.text_pane.height - 1], "└" + repeat("─", width - 2) + "┘");
      }
      if (layout.mode_line.height > 0) {
        EXPECT_EQ(picture.bg[layout.mode_line.y], std::string(width, 'W'));
      }
      if (layout.minibuffer_line.height > 0) {
        EXPECT_EQ(picture.fg[layout.minibuffer_line.y], std::string(width, 'c'));
      }
    }
  }
}

// Regions that reach past the grid (a layout for a larger screen) are cut at its edge;
// their coordinates never wrap round to the grid's start.
TEST(ComposeFrameTest, RegionsPastTheGridAreCutAtItsEdge) {
  constexpr std::uint16_t width = 65535;
  // The regions start at 65530, so only five of their 100 columns are on the grid. Their right
  // edge, 65630, would wrap to 94 in 16 bits.
  constexpr std::uint16_t start = width - 5;
  const ScreenLayout layout{
      .text_pane = {start, 0, 100, 3},
      .mode_line = {start, 3, 100, 1},
      .minibuffer_line = {start, 4, 100, 100},
  };
  term::Grid grid(width, 5);
  compose_frame(grid, small_state(), Palette{}, layout);
  const ScreenPicture picture = picture_of(grid);
  // The pane is cut to the grid before its border is drawn, so its right side stands in the grid's
  // last column and three title letters fit between the corners.
  const Rows tails{"┌Wre┐", "│   │", "└───┘", " Edit", "mb   "};
  for (std::size_t y = 0; y < tails.size(); ++y) {
    SCOPED_TRACE(y);
    // A dot marks a cell that no region has coloured. A wrapped coordinate would colour some of
    // the columns at the left.
    EXPECT_EQ(picture.fg[y].substr(0, start), std::string(start, '.'));
    // The column can serve as a byte offset because each untouched cell before it is one byte in
    // the picture.
    EXPECT_EQ(picture.text[y].substr(start), tails[y]);
  }
}

}  // namespace
}  // namespace wrenix::screen
