// The editor run out of memory: a bound on its address space just above what it holds.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/editor_memory.hpp"
#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"

namespace wrenix::e2e {
namespace {

constexpr std::size_t long_line = std::size_t{1} << 20;
constexpr std::string_view no_memory = "Not enough memory";

// Where the screen shows the cursor: column 0 of the text is the pane's seventh cell, its first
// line the screen's second row.
struct Place {
  int col = 0;
  int row = 0;
};

bool cursor_at(const VirtualScreen& screen, Place place) {
  return screen.cursor().col == place.col && screen.cursor().row == place.row;
}

std::vector<std::string> pane_rows(const VirtualScreen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 6; ++row) {
    rows.push_back(pane_interior(screen, row));
  }
  return rows;
}

// Bounds the editor's address space to a little more than it has mapped now: less than one of
// its long lines takes.
testing::AssertionResult leave_little_memory(const PtySession& session) {
  const std::optional<MemoryFigures> memory = memory_of(session.pid());
  if (!memory) {
    return testing::AssertionFailure() << "no memory figures";
  }
  const rlim_t limit = static_cast<rlim_t>(memory->address_space_kb + 512) * 1024;
  const rlimit bound{.rlim_cur = limit, .rlim_max = limit};
  if (::prlimit(session.pid(), RLIMIT_AS, &bound, nullptr) != 0) {
    return testing::AssertionFailure() << std::strerror(errno);
  }
  return testing::AssertionSuccess();
}

// The sanitizer's malloc answers null when memory runs out, as the C library's does (the
// sessions run while a NoQuarantine lives).
SessionOptions options_running_short(const std::string& file, const TempDir& dir) {
  SessionOptions options = editor_options(file, dir.path());
  options.environment.push_back(std::string("ASAN_OPTIONS=") + std::getenv("ASAN_OPTIONS") +
                                ":allocator_may_return_null=1");
  return options;
}

// Each key that cannot have the memory it needs leaves the document, the cursor and the view as
// they were and says so; the keys after it work, and an ending signal keeps every edit made.
TEST(EditorOutOfMemory, AKeyWithoutTheMemoryItNeedsIsDroppedAndTheRunGoesOn) {
#if defined(__SANITIZE_ADDRESS__) && !defined(WRENIX_TEST_HOOKS)
  GTEST_SKIP() << "the sanitizer's operator new ends the process; the test hooks throw instead";
#endif
  const std::string a(long_line, 'a');
  const std::string b(long_line, 'b');
  const std::string c(long_line, 'c');
  TempDir dir;
  dir.write("long.txt", "short\n" + a + "\n" + b + "\n" + c + "\nend\n");
  const NoQuarantine no_quarantine;
  EditorSession session(options_running_short("long.txt", dir));

  // Edits before memory runs short: the second and third lines become the editor's own, with
  // room for no more than twice their length.
  const auto type = [&session](std::string_view keys, Place after) {
    session.send(keys);
    return session.wait_until([after](const VirtualScreen& screen) {
      return cursor_at(screen, after) && trimmed_row(screen, minibuffer_row).empty();
    });
  };
  ASSERT_TRUE(type("E", {7, 1})) << session.describe();
  ASSERT_TRUE(type(keys::down, {7, 2})) << session.describe();
  ASSERT_TRUE(type("A", {8, 2})) << session.describe();
  ASSERT_TRUE(type(keys::down, {8, 3})) << session.describe();
  ASSERT_TRUE(type("B", {9, 3})) << session.describe();
  ASSERT_TRUE(leave_little_memory(session));

  struct Case {
    std::string_view name;
    std::vector<std::string_view> moves;
    Place at;  // where the moves leave the cursor
    std::string_view key;
  };
  const Case cases[] = {
      {"Enter in a long line: its tail is copied", {}, {9, 3}, keys::enter},
      {"a join of two long lines: the upper one grows",
       {keys::left, keys::left, keys::left},
       {6, 3},
       keys::backspace},
      {"typing into a long line still in the file's text: it is copied", {keys::down}, {6, 4}, "x"},
      {"a paste into that line: many characters in one read", {}, {6, 4}, "pasted at once"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Ctrl+X and Enter empty the minibuffer, so that the message seen is this key's.
    session.send(keys::ctrl_x);
    session.send(keys::enter);
    for (const std::string_view move : k.moves) {
      session.send(move);
    }
    ASSERT_TRUE(session.wait_until([&k](const VirtualScreen& screen) {
      return cursor_at(screen, k.at) && trimmed_row(screen, minibuffer_row).empty() &&
             trimmed_row(screen, mode_line_row).starts_with(" Edit");
    })) << session.describe();
    const std::vector<std::string> before = pane_rows(session.screen());
    session.send(k.key);
    ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
      return trimmed_row(screen, minibuffer_row) == no_memory;
    })) << session.describe();
    EXPECT_EQ(pane_rows(session.screen()), before);
    EXPECT_TRUE(cursor_at(session.screen(), k.at)) << session.describe();
  }

  // A key that needs little memory still works.
  for (int i = 0; i < 3; ++i) {
    session.send(keys::up);
  }
  ASSERT_TRUE(type("X", {7, 1})) << session.describe();
  EXPECT_EQ(pane_interior(session.screen(), 1), "   1 XEshort");

  session.signal(SIGTERM);
  const auto status = session.wait_exit(std::chrono::seconds(60));
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
  EXPECT_EQ(session.error_output(), "Unsaved edits were written to long.txt.save\n");
  const std::string kept = "XEshort\n" + a.substr(0, 1) + "A" + a.substr(1) + "\n" +
                           b.substr(0, 2) + "B" + b.substr(2) + "\n" + c + "\nend\n";
  EXPECT_TRUE(read_bytes(dir.path() / "long.txt.save") == kept)
      << "the emergency file is not the document with every edit made before memory ran out";
}

// A window too large for the memory left gets no frame: the screen keeps the last one, and the
// keys typed meanwhile are handled. Back at a size it can draw, the editor shows them and says
// what happened.
TEST(EditorOutOfMemory, AWindowTooLargeForTheMemoryLeftEndsNothing) {
#if defined(__SANITIZE_ADDRESS__) && !defined(WRENIX_TEST_HOOKS)
  GTEST_SKIP() << "the sanitizer's operator new ends the process; the test hooks throw instead";
#endif
  TempDir dir;
  dir.write("doc.txt", "hello\n");
  const NoQuarantine no_quarantine;
  EditorSession session(options_running_short("doc.txt", dir));
  ASSERT_TRUE(leave_little_memory(session));
  const std::vector<std::string> before = pane_rows(session.screen());
  // Drawn as if 10,000 x 1,600: a grid of 128 MB. No emulator holds such a screen: the one
  // reading the output stays at 80x24.
  session.resize_terminal_only(65535, 65535);
  // Time for the editor to take the new size before the next change: a window resized back
  // before it looked would never have been too large.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(pane_rows(session.screen()), before);
  session.send("x");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  session.resize_terminal_only(screen_cols, screen_rows);
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
    return pane_interior(screen, 1) == "   1 xhello" && cursor_at(screen, {7, 1}) &&
           trimmed_row(screen, minibuffer_row) == no_memory;
  })) << session.describe();
  session.signal(SIGTERM);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
  EXPECT_EQ(read_bytes(dir.path() / "doc.txt.save"), "xhello\n");
}

}  // namespace
}  // namespace wrenix::e2e
