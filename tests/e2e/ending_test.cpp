// How a run ends other than by Esc: the ending signals, a hang-up, a stop and a continue, a
// crash. Whatever ends it, the edits are kept and the terminal is left as it was found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"

namespace wrenix::e2e {
namespace {

using std::chrono::seconds;

// CRLF, so that the emergency file shows it holds what a save writes and not just the text.
constexpr std::string_view original = "one\r\ntwo\r\n";
constexpr std::string_view edited = "xone\r\ntwo\r\n";

// Types one character and waits for its frame.
testing::AssertionResult make_an_edit(PtySession& session) {
  session.send("x");
  if (!session.wait_until([](const VirtualScreen& screen) {
        return pane_interior(screen, 1) == "   1 xone" && screen.cursor().col == 7;
      })) {
    return testing::AssertionFailure() << session.describe();
  }
  return testing::AssertionSuccess();
}

// The terminal as the shell needs it: its settings as before the run, no colour set,
// metaSendsEscape restored, the cursor visible at the start of the last row, below the frame.
testing::AssertionResult terminal_given_back(const PtySession& session) {
  const std::string settings =
      termios_difference(session.termios_at_start(), session.termios_now());
  if (!settings.empty()) {
    return testing::AssertionFailure() << "terminal settings differ:\n" << settings;
  }
  const VirtualScreen& screen = session.screen();
  if (screen.cursor() != CursorState{.col = 0, .row = screen.rows() - 1, .visible = true}) {
    return testing::AssertionFailure() << "cursor not on a fresh last line\n" << session.describe();
  }
  if (!screen.pen_has_default_colors()) {
    return testing::AssertionFailure() << "colours left set";
  }
  const std::string& output = session.output();
  if (output.rfind("\x1b[?1036r") == std::string::npos ||
      output.rfind("\x1b[?1036r") < output.rfind("\x1b[?1036h")) {
    return testing::AssertionFailure() << "metaSendsEscape not restored";
  }
  return testing::AssertionSuccess();
}

std::string signal_name(int number) {
  return sigabbrev_np(number);
}

TEST(EditorEnding, AnEndingSignalKeepsTheEditsAndGivesTheTerminalBack) {
  for (const int number : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(signal_name(number));
    TempDir dir;
    const auto file = dir.write("doc.txt", original);
    PtySession session(editor_options("doc.txt", dir.path()));
    ASSERT_TRUE(wait_for_first_frame(session)) << session.describe();
    ASSERT_TRUE(make_an_edit(session));
    session.signal(number);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->signal, number) << describe(*status);
    EXPECT_EQ(read_file(file), original);
    const auto kept = dir.path() / "doc.txt.save";
    EXPECT_EQ(read_file(kept), edited);
    struct stat kept_stat {};
    ASSERT_EQ(stat(kept.c_str(), &kept_stat), 0);
    EXPECT_EQ(kept_stat.st_mode & 07777, 0600U);
    EXPECT_EQ(session.error_output(), "Unsaved edits were written to doc.txt.save\n");
    EXPECT_TRUE(terminal_given_back(session));
  }
}

TEST(EditorEnding, AnEndingSignalWithoutEditsWritesNothing) {
  for (const int number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_name(number));
    TempDir dir;
    dir.write("doc.txt", original);
    PtySession session(editor_options("doc.txt", dir.path()));
    ASSERT_TRUE(wait_for_first_frame(session)) << session.describe();
    session.signal(number);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->signal, number) << describe(*status);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "doc.txt.save"));
    EXPECT_EQ(session.error_output(), "");
    EXPECT_TRUE(terminal_given_back(session));
  }
}

TEST(EditorEnding, AHangUpKeepsTheEditsAndEndsWithTheErrorReport) {
  for (const bool ignoring_hangup : {false, true}) {
    SCOPED_TRACE(ignoring_hangup ? "under nohup" : "the window closed");
    TempDir dir;
    const auto file = dir.write("doc.txt", original);
    auto options = editor_options("doc.txt", dir.path());
    options.ignore_hangup = ignoring_hangup;
    PtySession session(options);
    ASSERT_TRUE(wait_for_first_frame(session)) << session.describe();
    ASSERT_TRUE(make_an_edit(session));
    session.close_master();
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->code, 1) << describe(*status);
    const std::string& errors = session.error_output();
    EXPECT_NE(errors.find("Error: reading the terminal: os error 5 (EIO)"), std::string::npos)
        << errors;
    EXPECT_TRUE(errors.ends_with("Unsaved edits were written to doc.txt.save\n")) << errors;
    EXPECT_EQ(read_file(dir.path() / "doc.txt.save"), edited);
    EXPECT_EQ(read_file(file), original);
  }
}

TEST(EditorEnding, TheEmergencyFileNeverTakesANameInUse) {
  TempDir dir;
  dir.write("doc.txt", original);
  dir.write("doc.txt.save", "an older rescue");
  // A link planted where the next name would go must not lead the write elsewhere.
  std::filesystem::create_symlink(dir.path() / "victim", dir.path() / "doc.txt.save.1");
  PtySession session(editor_options("doc.txt", dir.path()));
  ASSERT_TRUE(wait_for_first_frame(session)) << session.describe();
  ASSERT_TRUE(make_an_edit(session));
  session.signal(SIGTERM);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(read_file(dir.path() / "doc.txt.save"), "an older rescue");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "victim"));
  EXPECT_EQ(read_file(dir.path() / "doc.txt.save.2"), edited);
  EXPECT_EQ(session.error_output(), "Unsaved edits were written to doc.txt.save.2\n");
}

TEST(EditorEnding, ASignalDuringASaveLetsTheSaveFinish) {
  std::string content;
  for (int i = 0; i < 500'000; ++i) {
    content += "line " + std::to_string(i) + " of a file large enough to take a while to save\n";
  }
  TempDir dir;
  const auto file = dir.write("doc.txt", content);
  PtySession session(editor_options("doc.txt", dir.path()));
  ASSERT_TRUE(session.wait_until(
      [](const VirtualScreen& screen) {
        return pane_interior(screen, 1).starts_with("   1 line 0 ") && screen.cursor().col == 6;
      },
      seconds(60)))
      << session.describe();
  session.send("x");
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
    return screen.cursor().col == 7;
  })) << session.describe();
  session.send(std::string(keys::ctrl_x) + std::string(keys::ctrl_s));
  // The save is under way once its temporary file stands beside the file.
  const auto deadline = std::chrono::steady_clock::now() + seconds(60);
  while (std::distance(std::filesystem::directory_iterator(dir.path()),
                       std::filesystem::directory_iterator()) < 2 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  session.signal(SIGTERM);
  const auto status = session.wait_exit(seconds(120));
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
  EXPECT_TRUE(read_file(file) == "x" + content) << "the file is not the new content, whole";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "doc.txt.save")) << "the save was not counted";
  EXPECT_EQ(session.error_output(), "");
}

// The state letter of /proc/<pid>/stat: 'T' while stopped.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto after_name = line.rfind(") ");
  return after_name == std::string::npos ? '?' : line[after_name + 2];
}

bool becomes_stopped(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + default_patience;
  while (process_state(pid) != 'T') {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(EditorEnding, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
  TempDir dir;
  const auto file = dir.write("doc.txt", original);
  PtySession session(editor_options("doc.txt", dir.path()));
  ASSERT_TRUE(wait_for_first_frame(session)) << session.describe();
  ASSERT_TRUE(make_an_edit(session));
  session.signal(SIGTSTP);
  ASSERT_TRUE(becomes_stopped(session.pid()));
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
    return screen.cursor() == CursorState{.col = 0, .row = screen_rows - 1, .visible = true};
  })) << session.describe();
  EXPECT_TRUE(terminal_given_back(session));

  const std::size_t output_before_continue = session.output().size();
  session.signal(SIGCONT);
  const std::string top_border = "┌Wrenedit" + [] {
    std::string line;
    for (int i = 0; i < screen_cols - 10; ++i) {
      line += "─";
    }
    return line;
  }() + "┐";
  ASSERT_TRUE(session.wait_until([&](const VirtualScreen& screen) {
    return screen.row_text(0) == top_border && pane_interior(screen, 1) == "   1 xone" &&
           trimmed_row(screen, mode_line_row) == " Edit :: doc.txt" &&
           trimmed_row(screen, minibuffer_row).empty() && screen.cursor().col == 7 &&
           screen.cursor().row == 1;
  })) << session.describe();
  // Raw mode is back: Esc followed by Enter are two keys, not Alt+Enter.
  session.send(keys::enter);
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
    return pane_interior(screen, 2) == "   2 one" && screen.cursor().row == 2;
  })) << session.describe();
  session.send(keys::esc);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 0) << describe(*status);
  EXPECT_TRUE(terminal_given_back(session));
  EXPECT_EQ(read_file(file), original);
  // The continue is answered once: one cleared screen, one whole frame.
  const std::string_view after_continue =
      std::string_view(session.output()).substr(output_before_continue);
  std::size_t clears = 0;
  for (std::size_t at = after_continue.find("\x1b[2J"); at != std::string_view::npos;
       at = after_continue.find("\x1b[2J", at + 1)) {
    ++clears;
  }
  EXPECT_EQ(clears, 1U);
}

TEST(EditorEnding, ACrashGivesTheTerminalBackAndDiesAsItWould) {
#ifndef WRENIX_TEST_HOOKS
  GTEST_SKIP() << "this build has no crash keys (WRENIX_TEST_HOOKS is off)";
#endif
  struct Case {
    std::string_view name;
    std::string_view key;  // a crash key of the test build
    int signal;
  };
  const Case cases[] = {
      {"a segmentation fault", "\x1b[23~", SIGSEGV},
      {"an exception nobody catches", "\x1b[24~", SIGABRT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("doc.txt", original);
    PtySession session(editor_options("doc.txt", dir.path()));
    ASSERT_TRUE(wait_for_first_frame(session)) << session.describe();
    session.send(c.key);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->signal, c.signal) << describe(*status);
    EXPECT_TRUE(terminal_given_back(session));
  }
}

}  // namespace
}  // namespace wrenix::e2e
