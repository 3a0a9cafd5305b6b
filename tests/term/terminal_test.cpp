/*
 * Runs Terminal on a small pseudo-terminal and compares the bytes it writes, from set-up through
 * frames to release. A frame is expected as a hidden cursor, the changed cells, a cursor move
 * where needed and the cursor shown again. Further tests cover an ending signal, handing the
 * terminal back and taking it again, refused allocations, a hang-up and output that does not
 * block. Most tests read away earlier bytes first, so that a comparison covers just the step at
 * hand.
 */
#include "term/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "e2e/harness/virtual_screen.hpp"
#include "support/failing_allocation.hpp"
#include "support/pty.hpp"
#include "term/terminal_error.hpp"

namespace wrenix::term {
namespace {

constexpr std::string_view hide = "\x1b[?25l";
constexpr std::string_view show = "\x1b[?25h";
// Saves mode 1036 before setting it, so that the ?1036r in `release` brings back the earlier
// value. In the other order the value just set would be saved.
constexpr std::string_view set_up = "\x1b[?1036s\x1b[?1036h";
// Default colours, metaSendsEscape as it was, the cursor shown on a fresh line below the frame.
constexpr std::string_view release = "\x1b[0m\x1b[?1036r\x1b[?25h\x1b[2;1H\r\n";
// What stood on the two rows goes into the scrollback.
constexpr std::string_view scroll_out = "\x1b[0m\x1b[2;1H\n\n";

// Where show_letters leaves the cursor by default, and the bytes that put it there after a
// frame whose last cell was written.
constexpr std::string_view home_and_show = "\x1b[1;1H\x1b[?25h";

// Yellow-on-black cells with `text` at the top-left.
Grid letters(TerminalSize size, std::string_view text) {
  Grid grid(size.columns, size.rows);
  grid.fill(0, 0, grid.width(), grid.height(), Color::Yellow, Color::Black);
  std::uint16_t x = 0;
  for (const char c : text) {
    grid.put(x++, 0, std::string_view(&c, 1), 1, Color::Yellow, Color::Black);
  }
  return grid;
}

// Shows `letters` at the terminal's size, then the cursor at `cursor`.
void show_letters(Terminal& terminal, std::string_view text, CursorPosition cursor = {}) {
  Grid frame = letters(terminal.size(), text);
  terminal.show(frame, cursor);
}

// A pseudo-terminal in raw mode, 6x2; the test reads what the terminal received.
class TerminalOnPty : public testing::Test {
 protected:
  TerminalOnPty() {
    // Without raw mode, output processing could turn the line feeds of scroll_out into "\r\n" and
    // the byte comparisons would fail.
    pty_.make_raw();
    pty_.resize(6, 2);
  }

  // Returns what arrived since the last call, which is why tests also call it just to drop bytes
  // they don't compare.
  std::string received() const { return pty_.received(); }

  support::Pty pty_;
};

TEST_F(TerminalOnPty, CreationAsksForAltAsEscapeAndScrollsTheScreenOut) {
  const Terminal terminal(pty_.slave());
  // The scroll-out has one line feed for each of the two rows, sent from the bottom row, where a
  // line feed scrolls the screen.
  EXPECT_EQ(received(), std::string(set_up) + std::string(scroll_out));
  EXPECT_EQ(terminal.size(), (TerminalSize{6, 2}));
}

TEST_F(TerminalOnPty, AHugeWindowIsDrawnAtTheClampedSize) {
  // Few enough rows that the line feeds of the start fit in the terminal's buffer unread.
  pty_.resize(65535, 2000);
  const Terminal terminal(pty_.slave());
  EXPECT_EQ(terminal.size(), (TerminalSize{10'000, 1'600}));
}

TEST_F(TerminalOnPty, ClearsAndRewritesOnlyWhenTheSizeChanged) {
  Terminal terminal(pty_.slave());
  received();

  show_letters(terminal, "ab");
  // The first frame writes every cell, blanks included, but needs no erase because creation has
  // already scrolled the rows out. The colours are sent once, as all cells share them.
  EXPECT_EQ(received(), std::string(hide) + "\x1b[1;1H\x1b[0;33;40mab    \x1b[2;1H      " +
                            std::string(home_and_show));

  show_letters(terminal, "ab");
  // No cell changed and the cursor already stands at the top left, so neither cells nor a move are
  // sent.
  EXPECT_EQ(received(), std::string(hide) + std::string(show));

  pty_.resize(4, 2);
  show_letters(terminal, "ab");
  // Colours are reset before the erase because many terminals erase with the current background
  // colour. After the reset the colours have to be sent again.
  EXPECT_EQ(received(), std::string(hide) +
                            "\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;33;40mab  \x1b[2;1H    " +
                            std::string(home_and_show));

  pty_.resize(4, 2);  // a size notice that changes nothing
  show_letters(terminal, "ab");
  EXPECT_EQ(received(), std::string(hide) + std::string(show));
}

TEST_F(TerminalOnPty, ATypedCharacterCostsLittleMoreThanItself) {
  Terminal terminal(pty_.slave());
  show_letters(terminal, "ab", {2, 0});
  received();

  show_letters(terminal, "abc", {3, 0});
  // The cursor was left at column 2, just where the "c" goes, and writing it moves the cursor on
  // to column 3, where it is wanted. So no move is sent, and no colours either, as they are
  // unchanged.
  EXPECT_EQ(received(), std::string(hide) + "c" + std::string(show));
}

TEST_F(TerminalOnPty, TheCursorMovesOnlyWhereNeeded) {
  Terminal terminal(pty_.slave());
  show_letters(terminal, "");
  received();
  struct Case {
    std::string_view name;
    CursorPosition cursor;
    std::string_view move;
  };
  // The cases depend on their order, since each starts where the one before left the cursor.
  // Sequences give the row first and count from 1, so {3, 1} becomes 2;4. Column 9 lies outside
  // the six columns, so the cursor isn't where it was sent and the move has to be repeated.
  const Case cases[] = {
      {"a move", {3, 1}, "\x1b[2;4H"},
      {"a move to where the cursor stands", {3, 1}, ""},
      {"a move past the edge", {9, 1}, "\x1b[2;10H"},
      {"the same move again, since the terminal stopped at the edge", {9, 1}, "\x1b[2;10H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show_letters(terminal, "", c.cursor);
    EXPECT_EQ(received(), std::string(hide) + std::string(c.move) + std::string(show));
  }
  terminal.hide_cursor();
  EXPECT_EQ(received(), hide);
}

TEST_F(TerminalOnPty, ReleaseGivesTheTerminalBack) {
  {
    const Terminal terminal(pty_.slave());
    received();
  }
  // Written by the destructor at the end of the block. The bytes are the same whether or not a
  // frame was shown.
  EXPECT_EQ(received(), release);
  {
    Terminal terminal(pty_.slave());
    show_letters(terminal, "ab");
    received();
  }
  EXPECT_EQ(received(), release);
}

TEST_F(TerminalOnPty, AfterAnEndingSignalOnlyTheReleaseIsWritten) {
  std::array<int, 2> stop{};
  ASSERT_EQ(::pipe(stop.data()), 0);
  {
    Terminal terminal(pty_.slave(), stop[0]);
    show_letters(terminal, "ab");
    received();
    // A byte in the pipe makes the read end, which the terminal was given, readable. From then on
    // showing, hiding the cursor and giving back write nothing, and only the destructor does.
    ASSERT_EQ(::write(stop[1], "S", 1), 1);
    show_letters(terminal, "cd");
    terminal.hide_cursor();
    terminal.give_back();
    EXPECT_EQ(received(), "");
  }
  EXPECT_EQ(received(), release);
  ::close(stop[0]);
  ::close(stop[1]);
}

TEST_F(TerminalOnPty, GivenBackAndTakenAgainTheNextFrameIsWhole) {
  Terminal terminal(pty_.slave());
  show_letters(terminal, "ab");
  received();
  terminal.give_back();
  EXPECT_EQ(received(), release);
  terminal.take_again();
  // Taking the terminal again repeats the set-up but not the scroll-out.
  EXPECT_EQ(received(), set_up);
  show_letters(terminal, "ab");
  // Size and text are the same as before, yet the frame is erased and written whole: other output
  // may have changed the screen in between.
  EXPECT_EQ(received(), std::string(hide) +
                            "\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;33;40mab    \x1b[2;1H      " +
                            std::string(home_and_show));
}

// Out of memory anywhere in a frame, nothing of it reaches the terminal, and the same frame
// shown after it is written, not taken for one already there.
TEST_F(TerminalOnPty, AFrameWithoutTheMemoryItNeedsIsWrittenWhenItComesAgain) {
  // Refuses the first allocation, then the second and so on, until a frame gets through with none
  // refused. That round ends the loop, so no count of allocations has to be kept here.
  for (std::size_t nth = 0;; ++nth) {
    SCOPED_TRACE(testing::Message() << "refused allocation " << nth);
    Terminal terminal(pty_.slave());
    e2e::VirtualScreen screen(6, 2);
    show_letters(terminal, "ab");
    // From the second round on, these bytes start with the release from the previous round's
    // destructor. The first frame writes every cell, so nothing of it remains on the screen.
    screen.feed(received());
    // Built before allocations start to fail, so that the refusals hit show() and not the making
    // of the frame.
    Grid frame = letters(terminal.size(), "cd");
    bool refused = false;
    {
      const support::FailingAllocation failing(nth);
      try {
        terminal.show(frame, {});
      } catch (const std::bad_alloc&) {
        refused = failing.refused();
      }
    }
    if (!refused) {
      break;
    }
    EXPECT_EQ(received(), "");
    show_letters(terminal, "cd");
    screen.feed(received());
    // If the refused frame had been recorded as shown, this one would count as unchanged and the
    // row would still read "ab".
    EXPECT_EQ(screen.row_text(0), "cd    ");
  }
}

TEST_F(TerminalOnPty, AFailedWriteIsATerminalError) {
  // Capturing starts before the terminal exists and ends after its block, so it includes what the
  // destructor reports.
  testing::internal::CaptureStderr();
  {
    Terminal terminal(pty_.slave());
    show_letters(terminal, "ab");
    Grid next = letters(terminal.size(), "cd");
    pty_.hang_up();
    try {
      terminal.hide_cursor();
      ADD_FAILURE() << "no error";
    } catch (const TerminalError& error) {
      EXPECT_EQ(error.operation(), "hiding the cursor");
      EXPECT_EQ(error.error_number(), EIO);
    }
    try {
      terminal.show(next, {1, 1});
      ADD_FAILURE() << "no error";
    } catch (const TerminalError& error) {
      EXPECT_EQ(error.operation(), "drawing the frame");
      EXPECT_EQ(error.error_number(), EIO);
    }
  }
  // The two errors above were thrown and caught, so this single line comes from the destructor,
  // which reports its failed release on stderr instead of throwing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to show the cursor: writing to the terminal: os error 5 (EIO): "
            "Input/output error\n");
}

TEST(Terminal, NeedsATerminalToMeasure) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  try {
    // A pipe can be written to but has no window size, so creation fails with ENOTTY.
    const Terminal terminal(pipe_ends[1]);
    ADD_FAILURE() << "no error";
  } catch (const TerminalError& error) {
    EXPECT_EQ(error.operation(), "querying the terminal size");
    EXPECT_EQ(error.error_number(), ENOTTY);
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST_F(TerminalOnPty, AFrameLargerThanTheTerminalTakesArrivesWholeWhenOutputIsNonBlocking) {
  constexpr std::uint16_t columns = 1000;
  constexpr std::uint16_t rows = 200;
  pty_.resize(columns, rows);
  Terminal terminal(pty_.slave());
  received();
  // Switched on only after creation. From here a write to a full buffer fails at once instead of
  // waiting, so the terminal itself has to wait and carry on with the rest.
  ASSERT_EQ(::fcntl(pty_.slave(), F_SETFL, ::fcntl(pty_.slave(), F_GETFL) | O_NONBLOCK), 0);

  const Grid blank(columns, rows);
  const Grid frame = letters({columns, rows}, std::string(columns, 'w'));
  // The expected bytes are made with the same functions, from a blank grid and a fresh state, as
  // for a first frame. The move to 0, 0 stands for the default cursor position.
  FrameWriterState state;
  std::string expected(hide);
  write_frame_diff(blank, frame, state, expected);
  move_cursor(0, 0, state, expected);
  expected += show;

  std::string got;
  // Reading late lets the frame fill the terminal's buffer, so the writing has to wait.
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got = pty_.received(std::chrono::milliseconds(5000), expected.size());
  });
  // An exception must not leave the test here: destroying a std::thread that was not joined ends
  // the whole program.
  EXPECT_NO_THROW(show_letters(terminal, std::string(columns, 'w')));
  reader.join();
  EXPECT_EQ(got.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a failure doesn't print both strings, each holding more
  // than 200,000 bytes (1000 by 200 cells) when whole. The size check above tells a short read
  // from wrong content.
  EXPECT_TRUE(got == expected);
}

}  // namespace
}  // namespace wrenix::term
