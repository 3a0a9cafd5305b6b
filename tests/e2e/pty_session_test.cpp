/*
 * Runs short /bin/sh scripts in a pseudo-terminal and checks what PtySession gathers from them:
 * the emulated screen, the raw bytes, standard error, the exit status and the terminal settings.
 * The accessors give only what has been read so far, so a test first waits, with wait_exit or
 * wait_until, and then looks. shell() builds the options, which a test may change before the
 * session starts its child. The last test feeds a VirtualScreen directly, with no child.
 */
#include "e2e/pty_session.hpp"

#include <gtest/gtest.h>

namespace wrenix::e2e {
namespace {

SessionOptions shell(const std::string& script) {
  return {.arguments = {"/bin/sh", "-c", script}};
}

// A match anywhere in the row will do, so padding blanks and echoed text around it do not matter.
bool shows(const VirtualScreen& screen, int row, std::string_view text) {
  return screen.row_text(row).find(text) != std::string::npos;
}

TEST(PtySession, FeedsTheOutputIntoTheScreenWithColoursAndCursor) {
  // The raw string leaves the backslashes for printf to turn into escapes. 93 is the bright form
  // of colour 3, so 8 + 3 = 11; 45 is background 5. The cursor move counts from one: row 3, column
  // 2 is cell (1, 2) here.
  PtySession session(shell(R"(printf '\033[93;45mhi\033[0m\033[3;2H日x')"));
  ASSERT_TRUE(session.wait_exit());
  const auto& screen = session.screen();
  const auto h = screen.cell(0, 0);
  EXPECT_EQ(h.text, "h");
  EXPECT_EQ(h.fg, 11);
  EXPECT_EQ(h.bg, 5);
  EXPECT_FALSE(h.has_attributes);
  EXPECT_EQ(screen.cell(2, 0).fg, default_color);
  EXPECT_EQ(screen.cell(2, 0).text, " ");
  // Six bytes, not six cells: a blank, three bytes of the wide character, the x and a blank.
  EXPECT_EQ(screen.row_text(2).substr(0, 6), " 日x ") << session.describe();
  EXPECT_EQ(screen.cell(1, 2).text, "日");
  // The right half of a wide character is empty text, unlike a cell never written, which reads as
  // a blank.
  EXPECT_EQ(screen.cell(2, 2).text, "");
  EXPECT_EQ(screen.cell(3, 2).text, "x");
  // From column 1 the wide character takes two columns and the x one: 1 + 2 + 1 = 4.
  EXPECT_EQ(screen.cursor(), (CursorState{.col = 4, .row = 2, .visible = true}));
  EXPECT_FALSE(screen.title_was_set());
}

TEST(PtySession, RecordsTheTitleAndTheCursorVisibility) {
  PtySession session(shell(R"(printf '\033]0;a title\007\033[?25l')"));
  ASSERT_TRUE(session.wait_exit());
  EXPECT_TRUE(session.screen().title_was_set());
  EXPECT_FALSE(session.screen().cursor().visible);
  EXPECT_EQ(session.output(), "\x1b]0;a title\x07\x1b[?25l");
}

TEST(PtySession, KeepsStandardErrorApartAndReportsTheExitStatus) {
  PtySession session(shell("echo on-screen; echo oops >&2; exit 3"));
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 3);
  // No carriage return here: a pipe passes the newline as it is, where a terminal's usual output
  // processing would add one.
  EXPECT_EQ(session.error_output(), "oops\n");
  EXPECT_EQ(session.screen().row_text(0).substr(0, 9), "on-screen");
}

TEST(PtySession, ReportsASignalThatEndedTheChild) {
  // $$ is the shell's own process, so the signal ends the session's child itself and no exit code
  // is set.
  PtySession session(shell("kill -TERM $$"));
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGTERM);
  EXPECT_FALSE(status->code);
}

TEST(PtySession, SeesTheTerminalSettingsTheChildLeftBehind) {
  PtySession untouched(shell("true"));
  ASSERT_TRUE(untouched.wait_exit());
  EXPECT_EQ(termios_difference(untouched.termios_at_start(), untouched.termios_now()), "");

  // The second session shows that the comparison can find a difference at all; without it an
  // always empty result would pass.
  PtySession raw(shell("stty raw -echo"));
  ASSERT_TRUE(raw.wait_exit());
  EXPECT_NE(termios_difference(raw.termios_at_start(), raw.termios_now()), "");
  EXPECT_EQ(raw.termios_now().c_lflag & ECHO, 0u);
}

TEST(PtySession, SendsInputAndWaitsForTheScreen) {
  PtySession session(shell("printf 'name? '; read name; printf 'hello %s' \"$name\""));
  ASSERT_TRUE(session.wait_until([](const auto& screen) { return shows(screen, 0, "name?"); }));
  // Enter sends a carriage return, which the terminal's line mode turns into the newline that
  // `read` waits for. Its echo moves the cursor on, so the answer stands in row 1.
  session.send("wren\r");
  EXPECT_TRUE(session.wait_until([](const auto& screen) { return shows(screen, 1, "hello wren"); }))
      << session.describe();
  // A condition that cannot come true must end in false; the short timeout saves the default five
  // seconds.
  EXPECT_FALSE(session.wait_until([](const auto& screen) { return shows(screen, 5, "never"); },
                                  std::chrono::milliseconds{50}));
}

TEST(PtySession, AnswersQueriesAsATerminalDoes) {
  // A cursor position report, read back byte by byte in raw mode.
  PtySession session(shell(
      "stty raw -echo; printf '\\033[2;5H\\033[6n'; dd bs=1 count=6 2>/dev/null | od -An -c >&2"));
  // The reply is ESC [ 2 ; 5 R, six bytes, hence count=6. It has no newline, so dd would not get
  // it outside raw mode. od pads each character to four columns, which gives the three blanks
  // between them.
  ASSERT_TRUE(session.wait_exit());
  EXPECT_NE(session.error_output().find("[   2   ;   5   R"), std::string::npos)
      << session.error_output();
}

TEST(PtySession, ResizeReachesTheChildAsSigwinch) {
  PtySession session(
      shell("trap 'stty size; exit 0' WINCH; printf 'ready\\n'; while :; do sleep 0.05; done"));
  // The trap is set before "ready" is printed, so a resize after this wait cannot come too early.
  ASSERT_TRUE(session.wait_until([](const auto& screen) { return shows(screen, 0, "ready"); }));
  session.resize(60, 20);
  EXPECT_EQ(session.screen().cols(), 60);
  // stty prints rows before columns, the reverse of resize's arguments.
  EXPECT_TRUE(session.wait_until([](const auto& screen) { return shows(screen, 1, "20 60"); }))
      << session.describe();
}

TEST(PtySession, ClosingTheMasterHangsTheTerminalUp) {
  auto options = shell("printf ready; read line; echo \"read ended with $?\" >&2");
  // Otherwise the hang-up signal would end the shell before it could report how its read ended.
  options.ignore_hangup = true;
  PtySession session(options);
  ASSERT_TRUE(session.wait_until([](const auto& screen) { return shows(screen, 0, "ready"); }));
  session.close_master();
  const auto status = session.wait_exit();
  ASSERT_TRUE(status);
  // The script's status is that of its final echo, whatever `read` returned.
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(session.error_output().find("read ended with"), std::string::npos);
}

TEST(PtySession, CanGiveTheChildStreamsThatAreNotTheTerminal) {
  auto options = shell("[ -t 0 ] || echo in >&2; [ -t 1 ] || echo out >&2; echo hidden");
  options.stdin_stream = Stream::DevNull;
  options.stdout_stream = Stream::DevNull;
  PtySession session(options);
  ASSERT_TRUE(session.wait_exit());
  EXPECT_EQ(session.error_output(), "in\nout\n");
  EXPECT_EQ(session.output(), "");
}

TEST(PtySession, RunsInTheGivenDirectoryWithAFixedTerminalTypeAndLocale) {
  auto options = shell("pwd >&2; echo \"$TERM $LANG\" >&2");
  options.working_directory = "/tmp";
  PtySession session(options);
  ASSERT_TRUE(session.wait_exit());
  EXPECT_EQ(session.error_output(), "/tmp\nxterm-256color C.UTF-8\n");
}

TEST(VirtualScreen, KeepsACharacterWholeThoughAWriteIsCutInPieces) {
  // libvterm breaks a character cut between two writes when it stands in the last column:
  // here the last of these spans the first piece's end, there.
  const int count = 1365;
  std::string bytes = "xx";
  for (int i = 0; i < count; ++i) {
    bytes += "\xe2\x94\x82";
  }
  // The text is 2 + 1365 * 3 = 4097 bytes, so a piece of 4096 would end one byte short of the last
  // character. That character stands in column 1366 of a screen 1367 wide.
  const int last_column = 2 + count - 1;
  VirtualScreen screen(last_column + 1, 2);
  screen.feed(bytes);
  EXPECT_EQ(screen.cell(last_column, 0).text, "\xe2\x94\x82");
}

}  // namespace
}  // namespace wrenix::e2e
