/*
 * Runs the editor binary on a pseudo-terminal and checks what each way of starting or ending
 * leaves behind: exit code, error output, terminal settings and screen. A test sets the session's
 * options, starts it, in some cases sends a key or closes the master side, then waits for the exit
 * before it judges the final state. The terminal settings at the start are compared with those
 * after the exit, and an empty difference means they were restored. The screen tests compare the
 * screen with a stored picture of the first frame.
 */
#include <gtest/gtest.h>

#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/screen_fixture.hpp"

namespace wrenix::e2e {
namespace {

TEST(EditorStartAndExit, WithoutAFilePathPrintsUsageAndLeavesTheTerminalAlone) {
  PtySession session(SessionOptions{.arguments = {WRENIX_BINARY}});
  const auto status = session.wait_exit();
  // An empty status has to end the test here, because the next line dereferences it.
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(session.error_output(), std::string("Usage: ") + WRENIX_BINARY + " <file_path>\n");
  // Without a single escape byte, no terminal mode can have been switched by a sequence, not even
  // one switched back later, which the termios comparison would not show.
  EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
  EXPECT_EQ(termios_difference(session.termios_at_start(), session.termios_now()), "");
}

TEST(EditorStartAndExit, WithoutATerminalReportsTheErrorAndExitsWithOne) {
  struct Case {
    std::string_view name;
    Stream stdin_stream;
    Stream stdout_stream;
  };
  // Each case takes the terminal from one stream only, so an editor that checked just the other
  // stream would fail it.
  const Case cases[] = {
      {"standard input is not a terminal", Stream::DevNull, Stream::Terminal},
      {"standard output is not a terminal", Stream::Terminal, Stream::DevNull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = editor_options("first_frame.txt");
    options.stdin_stream = c.stdin_stream;
    options.stdout_stream = c.stdout_stream;
    PtySession session(options);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->code, 1);
    EXPECT_TRUE(session.error_output().starts_with("Error: ")) << session.error_output();
    EXPECT_TRUE(session.error_output().ends_with("\n")) << session.error_output();
    EXPECT_EQ(termios_difference(session.termios_at_start(), session.termios_now()), "");
    EXPECT_TRUE(session.screen().cursor().visible);
  }
}

// The fixture one row up, the row below it blank in the default colours: the frame as it
// stays once the cursor has gone to a fresh line below it.
ScreenPicture scrolled_up_one_row(ScreenPicture fixture) {
  // Dropping the first row and adding one at the end keeps the row count: old row 1 becomes row 0.
  // A blank cell is a space in the text but '.' in both colour grids. The fixture needs at least
  // one row, as erasing from an empty one is undefined.
  for (auto* rows : {&fixture.text, &fixture.fg, &fixture.bg}) {
    rows->erase(rows->begin());
    rows->push_back(std::string(screen_cols, rows == &fixture.text ? ' ' : '.'));
  }
  return fixture;
}

TEST(EditorStartAndExit, EscRestoresTheTerminalAndLeavesTheLastFrameAboveAFreshLine) {
  EditorSession session(editor_options("first_frame.txt"));
  session.send(keys::esc);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(session.error_output(), "");
  EXPECT_EQ(termios_difference(session.termios_at_start(), session.termios_now()), "");
  const auto& screen = session.screen();
  // Rows count from 0, so this is the bottom row; the line feed there scrolled the frame up, hence
  // the shifted picture below.
  EXPECT_EQ(screen.cursor(), (CursorState{.col = 0, .row = screen_rows - 1, .visible = true}));
  EXPECT_TRUE(screen.pen_has_default_colors()) << "colours left set for the shell";
  EXPECT_TRUE(screen_matches(
      screen, scrolled_up_one_row(read_screen_fixture(e2e_data_dir() / "first_frame.screen"))));
  const std::string& output = session.output();
  EXPECT_GT(output.rfind("\x1b[?1036r"), output.rfind("\x1b[?1036h")) << "metaSendsEscape left set";
}

TEST(EditorStartAndExit, WhatTheTerminalShowedBeforeGoesIntoTheScrollback) {
  // With `sh -c`, the arguments after the script become $0 and $1, here the binary and the file.
  // The exec puts the editor in the shell's own process, on the same terminal.
  auto options = editor_options("first_frame.txt");
  // A shell's output before the editor starts, on the same terminal.
  options.arguments = {"/bin/sh", "-c",
                       "printf 'earlier output\\nits last line\\n'; exec \"$0\" \"$1\"",
                       WRENIX_BINARY, "first_frame.txt"};
  EditorSession session(options);
  const auto& scrollback = session.screen().scrollback();
  ASSERT_GE(scrollback.size(), 2U);
  EXPECT_EQ(scrollback[0], "earlier output");
  EXPECT_EQ(scrollback[1], "its last line");
  EXPECT_TRUE(
      screen_matches(session.screen(), read_screen_fixture(e2e_data_dir() / "first_frame.screen")));
}

TEST(EditorStartAndExit, AHangUpEndsTheRunWithTheErrorReport) {
  auto options = editor_options("first_frame.txt");
  // By default SIGHUP would kill the editor before it could report anything; ignored, it leaves
  // the editor to notice the dead terminal through its own input and output.
  options.ignore_hangup = true;
  EditorSession session(options);
  session.close_master();
  // A loop that took the hang-up for "no input yet" would never get here.
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 1);
  // The release may first report that it could not show the cursor on the dead terminal.
  const auto& errors = session.error_output();
  // The report must begin a line: "x\nError: y" passes, "x Error: y" does not.
  EXPECT_TRUE(errors.starts_with("Error: ") || errors.find("\nError: ") != std::string::npos)
      << errors;
}

}  // namespace
}  // namespace wrenix::e2e
