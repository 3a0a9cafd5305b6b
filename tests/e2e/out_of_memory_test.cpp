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

// Where the screen shows the cursor: column 0 of the text is the pane's seventh cell, its first
// line the screen's second row.
struct Place {
  int col = 0;
  int row = 0;
};

bool cursor_at(const VirtualScreen& screen, Place place) {
  return screen.cursor().col == place.col && screen.cursor().row == place.row;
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

// A long line is held in pieces, so that a key on it needs memory for a piece at most, never for
// a copy of the line: each key that once copied a line longer than the memory left now works,
// and an ending signal keeps every edit made.
TEST(EditorOutOfMemory, KeysOnLongLinesNeedNoCopyOfTheLine) {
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
    std::string_view key;
    Place after;
  };
  const Case cases[] = {
      {"Enter in a long line: its tail moves as pieces", keys::enter, {6, 4}},
      {"a join of two long lines: the lower one's pieces move up", keys::backspace, {9, 3}},
      {"Down onto a long line still in the file's text", keys::down, {9, 4}},
      {"typing into that line: one piece is copied", "x", {10, 4}},
      {"a paste into that line: many characters in one read", "pasted at once", {24, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(type(k.key, k.after)) << session.describe();
  }
  for (int i = 0; i < 3; ++i) {
    session.send(keys::up);
  }
  ASSERT_TRUE(type("X", {13, 1})) << session.describe();
  EXPECT_EQ(pane_interior(session.screen(), 1), "   1 EshortX");

  session.signal(SIGTERM);
  const auto status = session.wait_exit(std::chrono::seconds(60));
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
  EXPECT_EQ(session.error_output(), "Unsaved edits were written to long.txt.save\n");
  const std::string kept = "EshortX\n" + a.substr(0, 1) + "A" + a.substr(1) + "\n" +
                           b.substr(0, 2) + "B" + b.substr(2) + "\n" + c.substr(0, 3) +
                           "xpasted at once" + c.substr(3) + "\nend\n";
  EXPECT_TRUE(read_bytes(dir.path() / "long.txt.save") == kept)
      << "the emergency file is not the document with every edit made under the bound";
}

}  // namespace
}  // namespace wrenix::e2e
