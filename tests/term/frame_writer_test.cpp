/*
 * Checks the exact bytes that write_frame_diff sends to turn one grid into another, and those that
 * move_cursor sends to reach a cell. Each case starts from a FrameWriterState, which holds what is
 * known of the terminal's cursor and colours; an unset field means unknown and calls for an
 * absolute position or a colour reset. Both functions update that state, so a later step depends
 * on what an earlier one left in it. Expected strings are compared whole: a longer but equivalent
 * encoding fails.
 */
#include "term/frame_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "term/put_ascii.hpp"

namespace wrenix::term {
namespace {

constexpr std::string_view wide_sun = "\xE6\x97\xA5";        // 日, two cells
constexpr std::string_view e_with_acute = "e\xCC\x81";       // e + U+0301, one cell
constexpr std::string_view box_horizontal = "\xE2\x94\x80";  // ─, one cell, East Asian Ambiguous
constexpr std::string_view hebrew_alef = "\xD7\x90";         // one cell everywhere
constexpr std::string_view grinning_face = "\U0001F600";     // two cells, or one on some
constexpr std::string_view snowman = "\u2603";               // one cell, or two on some
// Two cells; one in xterm 379, whose width table is older than this emoji.
constexpr std::string_view pink_heart = "\U0001FA77";
// A terminal that does not join the two emoji draws them side by side, in four cells.
constexpr std::string_view woman_technologist = "\U0001F469\u200D\U0001F4BB";  // a ZWJ sequence
// One cell each, too long to be held in a cell: the grid keeps them apart.
constexpr std::string_view e_with_two_marks = "e\xCC\x81\xCC\x82";
// Five bytes, like the one above, so a comparison by length alone could not tell them apart.
constexpr std::string_view a_with_two_marks = "a\xCC\x81\xCC\x82";

// Six columns, two rows of yellow-on-black letters.
Grid letters() {
  // No letter occurs twice, so the expected output shows which cells were written again.
  Grid grid(6, 2);
  grid.fill(0, 0, 6, 2, Color::Yellow, Color::Black);
  put_ascii(grid, 0, 0, "abcdef");
  put_ascii(grid, 0, 1, "ghijkl");
  return grid;
}

// The pen matches the colours of letters(), so a case starting here needs no SGR until a colour
// changes.
FrameWriterState pen_known_cursor_at(std::uint16_t x, std::uint16_t y) {
  return {.cursor_x = x, .cursor_y = y, .fg = Color::Yellow, .bg = Color::Black};
}

TEST(FrameWriter, TheFirstFrameWritesEveryCell) {
  Grid next(3, 2);
  next.fill(0, 0, 3, 2, Color::Yellow, Color::Black);
  put_ascii(next, 0, 0, "ab");
  FrameWriterState state;
  std::string out;
  write_frame_diff(Grid(3, 2), next, state, out);
  // The colours are not repeated for row 2, but the position is given in full, because it is
  // forgotten after the last column of row 1.
  EXPECT_EQ(out, "\x1b[1;1H\x1b[0;33;40mab \x1b[2;1H   ");
}

TEST(FrameWriter, WritesOnlyTheCellsThatChanged) {
  using Edit = std::function<void(Grid&)>;
  const Edit none = [](Grid&) {};
  struct Case {
    std::string_view name;
    Edit previous;
    Edit next;
    FrameWriterState state;
    std::string expected;
  };
  const std::string sun(wide_sun);
  // Covers columns 2 and 3, in place of the c and the d.
  const Edit sun_at_2 = [](Grid& g) { g.put(2, 0, wide_sun, 2, Color::Yellow, Color::Black); };
  const Case cases[] = {
      {"nothing changed", none, none, pen_known_cursor_at(0, 0), ""},
      {"one cell", none, [](Grid& g) { put_ascii(g, 3, 1, "x"); }, pen_known_cursor_at(0, 0),
       "\x1b[2;4Hx"},
      {"one cell where the cursor stands", none, [](Grid& g) { put_ascii(g, 3, 1, "x"); },
       pen_known_cursor_at(3, 1), "x"},
      {"adjacent cells in one run", none, [](Grid& g) { put_ascii(g, 1, 0, "xy"); },
       pen_known_cursor_at(0, 0), "axy"},
      {"two runs", none,
       [](Grid& g) {
         // Unchanged letters are written again where that is shorter than moving: the a is one
         // byte against three for "\x1b[C", and "cd" is two against four for "\x1b[2C".
         put_ascii(g, 1, 0, "x");
         put_ascii(g, 4, 0, "y");
       },
       pen_known_cursor_at(0, 0), "axcdy"},
      {"a gap in other colours is moved over",
       [](Grid& g) { put_ascii(g, 1, 0, "bc", Color::Red); },
       [](Grid& g) {
         // The b and c between are red and the pen is yellow. Writing them again would take two
         // colour changes of five bytes each, so the four-byte move wins.
         put_ascii(g, 0, 0, "x");
         put_ascii(g, 3, 0, "x");
       },
       pen_known_cursor_at(0, 0), "x\x1b[2Cx"},
      {"the last column, then the next row", none,
       [](Grid& g) {
         // Reaching column 5 takes four bytes as a move and five as letters. It is the last
         // column, so the next row needs an absolute move.
         put_ascii(g, 5, 0, "x");
         put_ascii(g, 0, 1, "y");
       },
       pen_known_cursor_at(0, 0), "\x1b[5Cx\x1b[2;1Hy"},
      {"a colour alone", none, [](Grid& g) { put_ascii(g, 2, 0, "c", Color::Red); },
       pen_known_cursor_at(2, 0), "\x1b[31mc"},
      {"both colours in one SGR, and back", none,
       [](Grid& g) {
         put_ascii(g, 2, 0, "x", Color::Cyan, Color::Blue);
         put_ascii(g, 3, 0, "y");
       },
       pen_known_cursor_at(2, 0), "\x1b[36;44mx\x1b[33;40my"},
      {"from a bright foreground to a normal one", none,
       [](Grid& g) {
         // White is a bright foreground, 97. On the way back to 33 the expected SGR also carries
         // 22, normal intensity.
         put_ascii(g, 2, 0, "x", Color::White);
         put_ascii(g, 3, 0, "y");
       },
       pen_known_cursor_at(2, 0), "\x1b[97mx\x1b[22;33my"},
      {"an unknown pen starts from a reset",
       none,
       [](Grid& g) { put_ascii(g, 2, 0, "x"); },
       {.cursor_x = 2, .cursor_y = 0},
       "\x1b[0;33;40mx"},
      {"the default colours", none,
       [](Grid& g) { put_ascii(g, 2, 0, "x", Color::Default, Color::Default); },
       pen_known_cursor_at(2, 0), "\x1b[39;49mx"},
      {"a wide grapheme over narrow cells", none, sun_at_2, pen_known_cursor_at(0, 0), "ab" + sun},
      {"a CJK ideograph is two cells on every terminal", none,
       [&](Grid& g) {
         // The cursor is taken to stand at column 4 after the ideograph, so the x follows with no
         // move.
         sun_at_2(g);
         put_ascii(g, 4, 0, "x");
       },
       pen_known_cursor_at(2, 0), sun + "x"},
      // An emoji's second cell is written first, as a blank, and the emoji over it: where it
      // is drawn one cell wide, the blank shows in the second cell.
      {"an emoji over a blank, then the cursor placed", none,
       [](Grid& g) {
         // From column 2, "\x1b[C" goes to 3, the blank leaves the cursor at 4, and "\x1b[2D"
         // returns to 2 for the emoji. The terminal may then stand at 3 or 4, so "\x1b[5G" names
         // column 4, counted from 1.
         g.put(2, 0, grinning_face, 2, Color::Yellow, Color::Black);
         put_ascii(g, 4, 0, "x");
       },
       pen_known_cursor_at(2, 0), "\x1b[C \x1b[2D" + std::string(grinning_face) + "\x1b[5Gx"},
      {"an emoji newer than some terminals' width tables", none,
       [](Grid& g) {
         // Cyan is set before the blank, so the blank and the emoji share one pen and one SGR.
         g.put(2, 0, pink_heart, 2, Color::Cyan, Color::Black);
         put_ascii(g, 4, 0, "x");
       },
       pen_known_cursor_at(2, 0),
       "\x1b[C\x1b[36m \x1b[2D" + std::string(pink_heart) + "\x1b[5G\x1b[33mx"},
      {"an emoji sequence over a blank, then the cursor placed", none,
       [](Grid& g) {
         // After a sequence the row counts as unknown too, hence "\x1b[1;5H" where a single emoji
         // needs only "\x1b[5G".
         g.put(2, 0, woman_technologist, 2, Color::Yellow, Color::Black);
         put_ascii(g, 4, 0, "x");
       },
       pen_known_cursor_at(2, 0),
       "\x1b[C \x1b[2D" + std::string(woman_technologist) + "\x1b[1;5Hx"},
      // Cells after the first of a run of changes are written in one go, and still each as
      // it would be alone.
      {"a run of changes through characters of every agreement", none,
       [](Grid& g) {
         // The a is written again to reach column 1. Only the line character is of disputed width,
         // so the column is set once, after it; the ideograph and the x follow each other
         // directly.
         g.put(1, 0, box_horizontal, 1, Color::Yellow, Color::Black);
         g.put(2, 0, wide_sun, 2, Color::Yellow, Color::Black);
         put_ascii(g, 4, 0, "x");
       },
       pen_known_cursor_at(0, 0), "a" + std::string(box_horizontal) + "\x1b[3G" + sun + "x"},
      {"an emoji inside a run of changes is still written over a blank", none,
       [](Grid& g) {
         // The x follows the a directly, but the emoji breaks the run: the blank goes to column 3
         // first, just as when the emoji changes alone.
         put_ascii(g, 1, 0, "x");
         g.put(2, 0, grinning_face, 2, Color::Yellow, Color::Black);
         put_ascii(g, 4, 0, "y");
       },
       pen_known_cursor_at(0, 0), "ax\x1b[C \x1b[2D" + std::string(grinning_face) + "\x1b[5Gy"},
      {"an emoji in the last two columns", none,
       [](Grid& g) { g.put(4, 0, pink_heart, 2, Color::Yellow, Color::Black); },
       pen_known_cursor_at(2, 0), "\x1b[3C \x1b[1;5H" + std::string(pink_heart)},
      {"after a narrow pictograph the cursor is placed", none,
       [](Grid& g) {
         // Drawn in two cells, the snowman would leave the cursor at 4 instead of 3. Setting the
         // column makes the x land in its cell either way.
         g.put(2, 0, snowman, 1, Color::Yellow, Color::Black);
         put_ascii(g, 3, 0, "x");
       },
       pen_known_cursor_at(2, 0), std::string(snowman) + "\x1b[4Gx"},
      {"narrow over the left half of a wide grapheme", sun_at_2,
       [](Grid& g) { put_ascii(g, 2, 0, "x"); }, pen_known_cursor_at(2, 0), "x "},
      {"narrow over the right half of a wide grapheme", sun_at_2,
       [](Grid& g) { put_ascii(g, 3, 0, "x"); }, pen_known_cursor_at(2, 0), " x"},
      {"a wide grapheme shifted by one", sun_at_2,
       [](Grid& g) { g.put(3, 0, wide_sun, 2, Color::Yellow, Color::Black); },
       pen_known_cursor_at(2, 0), " " + sun},
      {"a wide grapheme with a new colour is written whole", sun_at_2,
       [](Grid& g) { g.put(2, 0, wide_sun, 2, Color::Red, Color::Black); },
       pen_known_cursor_at(2, 0), "\x1b[31m" + sun},
      {"after a combining sequence the cursor is placed", none,
       [](Grid& g) {
         // A base with a mark puts the row in doubt as well, so the x gets a full position, not
         // just a column.
         g.put(2, 0, e_with_acute, 1, Color::Yellow, Color::Black);
         put_ascii(g, 3, 0, "x");
       },
       pen_known_cursor_at(2, 0), std::string(e_with_acute) + "\x1b[1;4Hx"},
      {"a long grapheme kept elsewhere in the new grid is unchanged",
       [](Grid& g) { g.put(2, 0, e_with_two_marks, 1, Color::Yellow, Color::Black); },
       [](Grid& g) {
         // The e is already in this grid from the `previous` edit. Putting it again after the a is
         // meant to change where it is kept, so only a comparison by bytes finds column 2
         // unchanged.
         g.put(0, 1, a_with_two_marks, 1, Color::Yellow, Color::Black);
         g.put(2, 0, e_with_two_marks, 1, Color::Yellow, Color::Black);
       },
       pen_known_cursor_at(0, 0), "\x1b[B" + std::string(a_with_two_marks)},
      {"a long grapheme replaced by another as long",
       [](Grid& g) { g.put(2, 0, e_with_two_marks, 1, Color::Yellow, Color::Black); },
       [](Grid& g) { g.put(2, 0, a_with_two_marks, 1, Color::Yellow, Color::Black); },
       pen_known_cursor_at(2, 0), std::string(a_with_two_marks)},
      {"after an East Asian Ambiguous character the column is placed", none,
       [](Grid& g) {
         g.put(2, 0, box_horizontal, 1, Color::Yellow, Color::Black);
         put_ascii(g, 3, 0, "x");
       },
       pen_known_cursor_at(2, 0), std::string(box_horizontal) + "\x1b[4Gx"},
      {"a single narrow code point of no disputed width is trusted", none,
       [](Grid& g) {
         // The width is agreed, so the cursor is taken to be at column 3 and no move comes before
         // the x.
         g.put(2, 0, hebrew_alef, 1, Color::Yellow, Color::Black);
         put_ascii(g, 3, 0, "x");
       },
       pen_known_cursor_at(2, 0), std::string(hebrew_alef) + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid previous = letters();
    c.previous(previous);
    Grid next = letters();
    // The earlier edit is applied to both grids, so they differ only by what the `next` edit
    // changes.
    c.previous(next);
    c.next(next);
    FrameWriterState state = c.state;
    std::string out;
    write_frame_diff(previous, next, state, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(FrameWriter, MovesTheCursorTheShortestWay) {
  struct Case {
    std::string_view name;
    FrameWriterState state;
    std::uint16_t x;
    std::uint16_t y;
    std::string_view expected;
  };
  // Columns and rows count from 0 here and from 1 in the escapes. The shortest form wins: from
  // column 40 to 1, "\r\x1b[C" is four bytes against five for "\x1b[39D"; from (4, 2) to (70, 20),
  // the absolute move is eight against ten for "\x1b[18B\x1b[66C".
  const Case cases[] = {
      {"an unknown position takes an absolute move", {}, 4, 2, "\x1b[3;5H"},
      {"where the cursor stands", pen_known_cursor_at(4, 2), 4, 2, ""},
      {"one cell on", pen_known_cursor_at(4, 2), 5, 2, "\x1b[C"},
      {"some cells on", pen_known_cursor_at(4, 2), 40, 2, "\x1b[36C"},
      {"back", pen_known_cursor_at(40, 2), 38, 2, "\x1b[2D"},
      {"to the first column", pen_known_cursor_at(40, 2), 0, 2, "\r"},
      {"near the first column", pen_known_cursor_at(40, 2), 1, 2, "\r\x1b[C"},
      {"one row down", pen_known_cursor_at(4, 2), 4, 3, "\x1b[B"},
      {"rows up", pen_known_cursor_at(4, 12), 4, 2, "\x1b[10A"},
      {"down to the next row's start", pen_known_cursor_at(40, 2), 0, 3, "\x1b[B\r"},
      {"far in both directions", pen_known_cursor_at(4, 2), 70, 20, "\x1b[21;71H"},
      // After a character of disputed width only the row is known.
      {"an unknown column, to another on the row", {.cursor_y = 2}, 40, 2, "\x1b[41G"},
      {"an unknown column, to the row's start", {.cursor_y = 2}, 0, 2, "\r"},
      {"an unknown column, to the next row's start", {.cursor_y = 2}, 0, 3, "\x1b[B\r"},
      {"an unknown column, to another row", {.cursor_y = 2}, 40, 3, "\x1b[4;41H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameWriterState state = c.state;
    std::string out;
    move_cursor(c.x, c.y, state, out);
    EXPECT_EQ(out, c.expected);
    // The state has to follow the move, since the next one is worked out from it; an unknown
    // column becomes known here.
    EXPECT_EQ(state.cursor_x, c.x);
    EXPECT_EQ(state.cursor_y, c.y);
  }
}

TEST(FrameWriter, AGridWithoutCellsWritesNothing) {
  // Nothing is known of the terminal in these cases, yet neither a position nor a colour reset may
  // be sent when there is no cell to write.
  for (const auto& [columns, rows] : {std::pair{0, 0}, std::pair{0, 3}, std::pair{3, 0}}) {
    FrameWriterState state;
    std::string out;
    write_frame_diff(Grid(columns, rows), Grid(columns, rows), state, out);
    EXPECT_EQ(out, "");
  }
}

TEST(FrameWriter, ForgetsTheCursorAfterTheLastColumn) {
  // The terminal now waits to wrap: trusting the position would let the next character
  // scroll the screen from the bottom-right cell.
  Grid next = letters();
  put_ascii(next, 5, 1, "x");
  // The cursor already stands on the changed cell, so the output is the letter alone.
  FrameWriterState state = pen_known_cursor_at(5, 1);
  std::string out;
  write_frame_diff(letters(), next, state, out);
  EXPECT_EQ(out, "x");
  EXPECT_FALSE(state.cursor_x.has_value());
  out.clear();
  move_cursor(5, 1, state, out);
  // With only the column unknown, "\x1b[6G" would be enough; the full position shows that the row
  // is forgotten too.
  EXPECT_EQ(out, "\x1b[2;6H");
}

TEST(FrameWriter, WritesTheSixteenColoursAndTheDefault) {
  struct Case {
    Color color;
    std::string_view sgr;
  };
  // A background code is its foreground code plus ten: 31 and 41 for Red, 90 and 100 for DarkGray.
  // Default adds no code, because the leading 0 has already reset both colours.
  const Case cases[] = {
      {Color::Black, "0;30;40"},       {Color::Red, "0;31;41"},
      {Color::Green, "0;32;42"},       {Color::Yellow, "0;33;43"},
      {Color::Blue, "0;34;44"},        {Color::Magenta, "0;35;45"},
      {Color::Cyan, "0;36;46"},        {Color::Gray, "0;37;47"},
      {Color::DarkGray, "0;90;100"},   {Color::LightRed, "0;91;101"},
      {Color::LightGreen, "0;92;102"}, {Color::LightYellow, "0;93;103"},
      {Color::LightBlue, "0;94;104"},  {Color::LightMagenta, "0;95;105"},
      {Color::LightCyan, "0;96;106"},  {Color::White, "0;97;107"},
      {Color::Default, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << static_cast<int>(c.color));
    Grid next(1, 1);
    // One colour in both roles lets a single cell check the foreground and the background code.
    next.put(0, 0, "x", 1, c.color, c.color);
    // A fresh state for each colour, so that every case begins with the reset and nothing carries
    // over from the one before.
    FrameWriterState state;
    std::string out;
    write_frame_diff(Grid(1, 1), next, state, out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[" + std::string(c.sgr) + "mx");
  }
}

}  // namespace
}  // namespace wrenix::term
