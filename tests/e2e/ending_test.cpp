// How a run ends other than by Esc: the ending signals, a hang-up, a stop and a continue, a
// crash. Whatever ends it, the edits are kept and the terminal is left as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/editor_memory.hpp"
#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"
#include "support/child_process.hpp"
#include "support/repeat.hpp"

namespace wrenix::e2e {
namespace {

using std::chrono::seconds;
using support::repeat;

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

// A large file of "line N ..." lines shown, the cursor at its start; it takes a while to load
// under the sanitizers.
bool large_file_shown(const VirtualScreen& screen) {
  return pane_interior(screen, 1).starts_with("   1 line 0 ") && screen.cursor().col == 6;
}
constexpr auto patience_for_a_large_file = seconds(60);

// Types one character at the start of that file and waits for its frame.
testing::AssertionResult type_into_a_large_file(PtySession& session) {
  session.send("x");
  if (!session.wait_until([](const VirtualScreen& screen) {
        return pane_interior(screen, 1).starts_with("   1 xline 0 ") && screen.cursor().col == 7;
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
  const char* name = sigabbrev_np(number);
  return name != nullptr ? name : "signal " + std::to_string(number);
}

TEST(EditorEnding, AnEndingSignalKeepsTheEditsAndGivesTheTerminalBack) {
  for (const int number : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR1, SIGALRM, SIGPWR, SIGIO,
                           SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(signal_name(number));
    TempDir dir;
    const auto file = dir.write("doc.txt", original);
    EditorSession session(editor_options("doc.txt", dir.path()));
    ASSERT_TRUE(make_an_edit(session));
    session.signal(number);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->signal, number) << describe(*status);
    EXPECT_EQ(read_bytes(file), original);
    const auto kept = dir.path() / "doc.txt.save";
    EXPECT_EQ(read_bytes(kept), edited);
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
    EditorSession session(editor_options("doc.txt", dir.path()));
    session.signal(number);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->signal, number) << describe(*status);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "doc.txt.save"));
    EXPECT_EQ(session.error_output(), "");
    EXPECT_TRUE(terminal_given_back(session));
  }
}

// A terminal that stopped reading (a stalled connection, a stopped screen or tmux client)
// holds a frame the editor cannot finish writing; a shutdown's SIGTERM must still keep the
// edits before the SIGKILL that follows it, and end the process, even where the message about
// them goes to that same terminal.
TEST(EditorEnding, AStalledTerminalDelaysNothingButTheRestoringBytesAndTheMessage) {
  // Long lines in a big window: the redraw is far more than the terminal's buffer holds.
  std::string content;
  for (int i = 0; i < 400; ++i) {
    content += std::string(1500, static_cast<char>('a' + i % 26)) + "\r\n";
  }
  for (const bool error_to_terminal : {false, true}) {
    SCOPED_TRACE(error_to_terminal ? "standard error on the terminal" : "standard error apart");
    TempDir dir;
    dir.write("doc.txt", content);
    auto options = editor_options("doc.txt", dir.path());
    options.error_to_terminal = error_to_terminal;
    EditorSession session(options);
    session.send("x");
    ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
      return screen.cursor().col == 7;
    })) << session.describe();
    session.resize_terminal_only(1000, 300);  // nothing is read from here on
    const auto deadline = std::chrono::steady_clock::now() + seconds(30);
    while (session.unread_output() < 4000 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(session.unread_output(), 4000) << "the redraw never came";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the buffer fills up

    session.signal(SIGTERM);
    const auto status = session.wait_exit_unread(seconds(10));
    ASSERT_TRUE(status) << "still running while the terminal reads nothing";
    EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
    EXPECT_TRUE(read_bytes(dir.path() / "doc.txt.save") == "x" + content)
        << "the emergency file is not the edited text";
    session.wait_exit();  // the terminal reads again
    EXPECT_EQ(termios_difference(session.termios_at_start(), session.termios_now()), "");
  }
}

// A shutdown sends SIGTERM and then SIGHUP; a user presses keys that kill: a second ending
// signal while the run ends must not cut the teardown short.
TEST(EditorEnding, EndingSignalsDuringTheTeardownCannotLeaveTheTerminalRaw) {
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempDir dir;
    dir.write("doc.txt", original);
    EditorSession session(editor_options("doc.txt", dir.path()));
    ASSERT_TRUE(make_an_edit(session));
    session.signal(SIGTERM);
    while (!session.wait_exit(std::chrono::milliseconds{0})) {
      for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        session.signal(number);
      }
    }
    const auto status = session.wait_exit();
    ASSERT_TRUE(status && status->signal) << session.describe();
    EXPECT_EQ(termios_difference(session.termios_at_start(), session.termios_now()), "");
    EXPECT_EQ(read_bytes(dir.path() / "doc.txt.save"), edited);
  }
}

TEST(EditorEnding, AHangUpKeepsTheEditsAndEndsWithTheErrorReport) {
  for (const bool ignoring_hangup : {false, true}) {
    SCOPED_TRACE(ignoring_hangup ? "under nohup" : "the window closed");
    TempDir dir;
    const auto file = dir.write("doc.txt", original);
    auto options = editor_options("doc.txt", dir.path());
    options.ignore_hangup = ignoring_hangup;
    EditorSession session(options);
    ASSERT_TRUE(make_an_edit(session));
    session.close_master();
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->code, 1) << describe(*status);
    const std::string& errors = session.error_output();
    EXPECT_NE(errors.find("Error: reading the terminal: os error 5 (EIO)"), std::string::npos)
        << errors;
    EXPECT_TRUE(errors.ends_with("Unsaved edits were written to doc.txt.save\n")) << errors;
    EXPECT_EQ(read_bytes(dir.path() / "doc.txt.save"), edited);
    EXPECT_EQ(read_bytes(file), original);
  }
}

// A standard error nobody reads any more fails the message about the edits; the process still
// ends as the first ending says, not by SIGPIPE.
TEST(EditorEnding, AStandardErrorWithoutAReaderChangesNothingButTheMessage) {
  struct Case {
    std::string_view name;
    bool hang_up;  // else SIGTERM
  };
  for (const Case& c : {Case{"an ending signal", false}, Case{"a hang-up", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("doc.txt", original);
    EditorSession session(editor_options("doc.txt", dir.path()));
    ASSERT_TRUE(make_an_edit(session));
    session.close_error_output();
    if (c.hang_up) {
      session.close_master();
    } else {
      session.signal(SIGTERM);
    }
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    if (c.hang_up) {
      EXPECT_EQ(status->code, 1) << describe(*status);
    } else {
      EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
    }
    EXPECT_EQ(read_bytes(dir.path() / "doc.txt.save"), edited);
  }
}

TEST(EditorEnding, TheEmergencyFileNeverTakesANameInUse) {
  TempDir dir;
  dir.write("doc.txt", original);
  dir.write("doc.txt.save", "an older rescue");
  // A link planted where the next name would go must not lead the write elsewhere.
  std::filesystem::create_symlink(dir.path() / "victim", dir.path() / "doc.txt.save.1");
  EditorSession session(editor_options("doc.txt", dir.path()));
  ASSERT_TRUE(make_an_edit(session));
  session.signal(SIGTERM);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(read_bytes(dir.path() / "doc.txt.save"), "an older rescue");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "victim"));
  EXPECT_EQ(read_bytes(dir.path() / "doc.txt.save.2"), edited);
  EXPECT_EQ(session.error_output(), "Unsaved edits were written to doc.txt.save.2\n");
}

// A file's bytes and permission bits, reached one folder at a time from `from`, so that a
// path longer than the system takes whole can be read too. None when it cannot be opened.
struct FileSeen {
  std::string bytes;
  mode_t mode = 0;
};
std::optional<FileSeen> look_at(const std::filesystem::path& from, const std::string& path) {
  int fd = ::open(path.starts_with('/') ? "/" : from.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t start = 0;
  while (fd >= 0) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) {
      continue;
    }
    const int next =
        ::openat(fd, part.c_str(), (slash == std::string::npos ? O_RDONLY : O_PATH) | O_CLOEXEC);
    ::close(fd);
    fd = next;
    if (slash == std::string::npos) {
      break;
    }
  }
  if (fd < 0) {
    return std::nullopt;
  }
  FileSeen seen;
  struct stat status {};
  ::fstat(fd, &status);
  seen.mode = status.st_mode & 07777;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    seen.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return seen;
}

// Writes a file at `path` under `top`, making its folders, one at a time from the one above,
// since the whole path may be longer than the system takes.
void write_deep(const std::filesystem::path& top, const std::string& path, std::string_view bytes) {
  int fd = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t start = 0;
  for (std::size_t slash; fd >= 0 && (slash = path.find('/', start)) != std::string::npos;) {
    const std::string folder = path.substr(start, slash - start);
    start = slash + 1;
    ::mkdirat(fd, folder.c_str(), 0700);
    const int next = ::openat(fd, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  const int file = ::openat(fd, path.substr(start).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0) << std::strerror(errno);
  EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(file);
  ::close(fd);
}

// A folder no file can be added to though its files can be written, for as long as this
// lives: immutable (chattr +i), which stops root too, or else, for anyone but root, without
// write permission. `why_not` says why neither could be had.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    int flags = 0;
    if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!immutable_ && ::geteuid() != 0) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
    } else if (!immutable_) {
      why_not = "the folder cannot be made immutable here (chattr +i: " +
                std::string(std::strerror(errno)) + ") and root passes every permission";
    }
  }
  ~ReadOnlyFolder() {
    int flags = 0;
    if (immutable_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  std::string why_not;

 private:
  int fd_;
  bool immutable_ = false;
};

// Where an emergency file goes when none can be made beside the file: the home folder of
// the password database, or the system's temporary folder where that takes none.
std::string fallback_folder() {
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && ::access(user->pw_dir, W_OK) == 0 ? user->pw_dir : P_tmpdir;
}

// Wherever the file's name, path or folder would stop a file beside it, the edits land
// somewhere, whole, and the message says where.
TEST(EditorEnding, TheEmergencyFileAlwaysLands) {
  struct Case {
    std::string_view name;
    // Makes the file (holding `original`) and returns its path from the test's folder.
    std::function<std::string(const TempDir&, std::optional<ReadOnlyFolder>&)> set_up;
    // The emergency file's path as the message gives it; empty where it goes elsewhere.
    std::string beside;
    std::string_view base;  // the file's name, for a name elsewhere
  };
  // 255 bytes, the most a name can be, with the cut for ".save" inside a character.
  const std::string longest_name = "x" + repeat("é", 127);
  // 4091 bytes: the file can be opened by its path, "<path>.save" would be too long.
  const std::string deep_path = repeat(std::string(200, 'd') + "/", 20) + std::string(71, 'f');
  const Case cases[] = {
      {"a 255-byte name",
       [&](const TempDir& dir, auto&) {
         dir.write(longest_name, original);
         return std::string(longest_name);
       },
       "x" + repeat("é", 124) + ".save", ""},
      {"a path near the longest the system takes",
       [&](const TempDir& dir, auto&) {
         write_deep(dir.path(), deep_path, original);
         return std::string(deep_path);
       },
       deep_path + ".save", ""},
      {"a read-only folder holding a writable file",
       [](const TempDir& dir, std::optional<ReadOnlyFolder>& read_only) {
         std::filesystem::create_directory(dir.path() / "ro");
         dir.write("ro/doc.txt", original);
         read_only.emplace(dir.path() / "ro");
         return std::string("ro/doc.txt");
       },
       "", "doc.txt"},
      {"every name from .save to .save.999 taken",
       [](const TempDir& dir, auto&) {
         dir.write("doc.txt.save", "taken");
         for (int i = 1; i < 1000; ++i) {
           dir.write("doc.txt.save." + std::to_string(i), "taken");
         }
         dir.write("doc.txt", original);
         return std::string("doc.txt");
       },
       "", "doc.txt"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::optional<ReadOnlyFolder> read_only;
    const std::string file = c.set_up(dir, read_only);
    if (read_only && !read_only->why_not.empty()) {
      skipped += std::string(c.name) + ": " + read_only->why_not + "\n";
      continue;
    }
    EditorSession session(editor_options(file, dir.path()));
    ASSERT_TRUE(make_an_edit(session));
    session.signal(SIGTERM);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
    const std::string message = "Unsaved edits were written to ";
    const std::string& errors = session.error_output();
    ASSERT_TRUE(errors.starts_with(message) && errors.ends_with("\n")) << errors;
    const std::string path = errors.substr(message.size(), errors.size() - message.size() - 1);
    if (c.beside.empty()) {
      const std::string start = fallback_folder() + "/wrenix-" + std::string(c.base) + ".";
      EXPECT_TRUE(path.starts_with(start) && path.ends_with(".save")) << path;
    } else {
      EXPECT_EQ(path, c.beside);
    }
    const std::optional<FileSeen> kept = look_at(dir.path(), path);
    ASSERT_TRUE(kept) << path;
    EXPECT_EQ(kept->bytes, edited);
    EXPECT_EQ(kept->mode, 0600U);
    if (c.beside.empty()) {
      std::filesystem::remove(path);
    }
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << skipped;
  }
}

// Whatever became of the file's folder after it loaded, the message names where the edits
// are, and a link another user planted at a folder missing at load leads them nowhere.
TEST(EditorEnding, TheEmergencyFileIsNamedWhereItIsAfterTheFolderChanged) {
  struct Case {
    std::string_view name;
    std::string file;  // from the test's folder
    std::function<void(const TempDir&)> change;
    std::string folder;  // the folder the file ends in, from the test's folder; empty for the
                         // fallback
  };
  // As another user, who may write in "share" but not in root's "rootonly".
  const auto plant_link = [](const TempDir& dir) {
    const std::string link = dir.path() / "share/dir";
    const auto planted = [&link] { return ::symlink("../rootonly", link.c_str()) == 0 ? "y" : ""; };
    EXPECT_EQ(support::run_in_child({.unprivileged = true}, planted), "y");
  };
  const Case cases[] = {
      {"renamed", "sub/doc.txt",
       [](const TempDir& dir) { std::filesystem::rename(dir.path() / "sub", dir.path() / "new"); },
       "new"},
      {"moved into another folder", "sub/doc.txt",
       [](const TempDir& dir) {
         std::filesystem::create_directory(dir.path() / "other");
         std::filesystem::rename(dir.path() / "sub", dir.path() / "other/sub");
       },
       "other/sub"},
      {"deleted", "sub/doc.txt",
       [](const TempDir& dir) { std::filesystem::remove_all(dir.path() / "sub"); }, ""},
      {"missing at load, then another user's link to root's folder", "share/dir/doc.txt",
       plant_link, ""},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool attacked = c.file.starts_with("share/");
    if (attacked && ::geteuid() != 0) {
      skipped = std::string(c.name) + ": the attacker is another user, which only root can start";
      continue;
    }
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir.path() / "rootonly").c_str(), 0700), 0);
    std::filesystem::create_directory(dir.path() / "share");
    support::hand_to_nobody(dir.path() / "share");
    if (!attacked) {
      std::filesystem::create_directory(dir.path() / "sub");
      dir.write(c.file, original);
    }
    EditorSession session(editor_options(c.file, dir.path()));
    session.send("x");
    ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
      return pane_interior(screen, 1).starts_with("   1 x") && screen.cursor().col == 7;
    })) << session.describe();
    c.change(dir);
    session.signal(SIGTERM);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    const std::string message = "Unsaved edits were written to ";
    const std::string& errors = session.error_output();
    const std::size_t start = errors.rfind(message);
    ASSERT_TRUE(start != std::string::npos && errors.ends_with("\n")) << errors;
    const std::string path =
        errors.substr(start + message.size(), errors.size() - start - message.size() - 1);
    if (c.folder.empty()) {
      EXPECT_TRUE(path.starts_with(fallback_folder() + "/wrenix-doc.txt.")) << path;
    } else {
      EXPECT_EQ(path, std::filesystem::canonical(dir.path() / c.folder) / "doc.txt.save");
    }
    EXPECT_EQ(read_bytes(path), attacked ? "x\n" : edited);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "rootonly"));
    if (c.folder.empty()) {
      std::filesystem::remove(path);
    }
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << skipped;
  }
}

// With its address space bounded just above what it holds once the file is loaded, the editor
// still keeps the whole document: the emergency save needs no memory in proportion to it.
TEST(EditorEnding, AnEndingSignalKeepsTheWholeDocumentWhenNoMemoryIsLeft) {
  std::string content;
  for (int i = 0; content.size() < (std::size_t{32} << 20); ++i) {
    content += "line " + std::to_string(i) + " of a file far larger than the memory left\r\n";
  }
  TempDir dir;
  dir.write("big.txt", content);
  EditorSession session(editor_options("big.txt", dir.path()), large_file_shown,
                        patience_for_a_large_file);
  ASSERT_TRUE(type_into_a_large_file(session));
  const std::optional<MemoryFigures> memory = memory_of(session.pid());
  ASSERT_TRUE(memory);
  // Less than a megabyte more than the editor has mapped.
  const rlim_t limit = static_cast<rlim_t>(memory->address_space_kb + 1000) * 1024;
  const rlimit bound{.rlim_cur = limit, .rlim_max = limit};
  ASSERT_EQ(::prlimit(session.pid(), RLIMIT_AS, &bound, nullptr), 0) << std::strerror(errno);
  session.signal(SIGTERM);
  const auto status = session.wait_exit(seconds(60));
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
  EXPECT_EQ(session.error_output(), "Unsaved edits were written to big.txt.save\n");
  EXPECT_TRUE(read_bytes(dir.path() / "big.txt.save") == "x" + content)
      << "the emergency file is not the document, whole";
}

// One more than the highest descriptor `pid` has open.
rlim_t descriptors_open(pid_t pid) {
  rlim_t highest = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    highest = std::max<rlim_t>(highest, std::stoul(entry.path().filename().string()) + 1);
  }
  return highest;
}

// With the descriptor table as small as the editor starts under, or a little larger, the run
// has nearly every descriptor it may have open when the ending signal comes, and the edits
// must still be kept.
TEST(EditorEnding, AnEndingSignalKeepsTheEditsUnderTheFewestOpenFilesTheRunStartsWith) {
  constexpr rlim_t most_tried = 64;
  constexpr rlim_t limits_above_the_smallest = 3;
  std::optional<rlim_t> smallest;
  for (rlim_t limit = 3;
       limit <= most_tried && limit <= smallest.value_or(limit) + limits_above_the_smallest;
       ++limit) {
    SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
    TempDir dir;
    const auto file = dir.write("doc.txt", original);
    SessionOptions options = editor_options("doc.txt", dir.path());
    options.open_files_limit = limit;
    PtySession session(options);
    if (!wait_for_first_frame(session) || pane_interior(session.screen(), 1) != "   1 one") {
      ASSERT_FALSE(smallest) << "the editor starts under a smaller limit\n" << session.describe();
      continue;
    }
    smallest = smallest.value_or(limit);
    ASSERT_TRUE(make_an_edit(session));
    // A sanitizer's own descriptors, opened at start and closed since, leave room that a plain
    // build would not have: the table is made full.
    const rlim_t open_now = descriptors_open(session.pid());
    const rlimit full{.rlim_cur = open_now, .rlim_max = open_now};
    ASSERT_EQ(::prlimit(session.pid(), RLIMIT_NOFILE, &full, nullptr), 0) << std::strerror(errno);
    session.signal(SIGTERM);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
    EXPECT_EQ(session.error_output(), "Unsaved edits were written to doc.txt.save\n");
    EXPECT_EQ(read_bytes(dir.path() / "doc.txt.save"), edited);
  }
  EXPECT_TRUE(smallest) << "the editor started under no limit up to " << most_tried;
}

// A file name is shown in every message that carries it with its control characters and
// invalid bytes escaped: it can neither retitle the window, clear the screen nor hide what
// the shell prints after.
TEST(EditorEnding, NoMessageWritesTheControlsOfAFileNameToTheTerminal) {
  // ESC, an OSC title ended by BEL, SGR 8 (hidden), a C1 CSI as a raw byte and as UTF-8,
  // a backslash, a lone byte and a cut character, a right-to-left override and isolate (which
  // would reorder the rest of the shell's line); an "é" stays as it is.
  const std::string name =
      "evil\x1b]0;TITLE\x07\x1b[8m\x9b"
      "2J\xc2\x9b"
      "2J\\é\xff\xe2\x82\u202etxt.\u2067exe";
  const std::string shown =
      "evil\\x1b]0;TITLE\\x07\\x1b[8m\\x9b2J\\xc2\\x9b2J\\\\é\\xff\\xe2\\x82"
      "\\xe2\\x80\\xaetxt.\\xe2\\x81\\xa7exe";
  TempDir dir;
  // A file that does not exist yet: the load says it could not read it, then typing into it
  // and a signal leave an emergency file beside it.
  EditorSession session(editor_options(name, dir.path()), [](const VirtualScreen& screen) {
    return trimmed_row(screen, mode_line_row).starts_with(" Edit :: ");
  });
  session.send("x");
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
    return pane_interior(screen, 1) == "   1 x" && screen.cursor().col == 7;
  })) << session.describe();
  session.signal(SIGTERM);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(session.error_output(), "Failed to read file: " + shown + "\n" +
                                        "Unsaved edits were written to " + shown + ".save\n");
  EXPECT_EQ(read_bytes(dir.path() / (name + ".save")), "x\n");

  // The program's own name, as it was started, in the usage message.
  const std::filesystem::path program = dir.path() / name;
  std::filesystem::remove(dir.path() / (name + ".save"));
  std::filesystem::create_symlink(WRENIX_BINARY, program);
  PtySession usage({.arguments = {program.string()}});
  ASSERT_TRUE(usage.wait_exit());
  EXPECT_EQ(usage.error_output(), "Usage: " + dir.path().string() + "/" + shown + " <file_path>\n");
}

// Whether `pid` has a file open in `folder` other than `file`: a temporary file with a name
// there, or one without a name yet (O_TMPFILE), which /proc shows as "<folder>/#<inode>
// (deleted)".
bool holds_a_new_file(pid_t pid, const std::filesystem::path& folder,
                      const std::filesystem::path& file) {
  std::error_code ignored;
  const std::string inside = folder.string() + "/";
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (target.starts_with(inside) && target != file.string()) {
      return true;
    }
  }
  return false;
}

TEST(EditorEnding, ASignalDuringASaveLetsTheSaveFinish) {
  std::string content;
  for (int i = 0; i < 500'000; ++i) {
    content += "line " + std::to_string(i) + " of a file large enough to take a while to save\n";
  }
  TempDir dir;
  const auto file = dir.write("doc.txt", content);
  EditorSession session(editor_options("doc.txt", dir.path()), large_file_shown,
                        patience_for_a_large_file);
  ASSERT_TRUE(type_into_a_large_file(session));
  session.send(std::string(keys::ctrl_x) + std::string(keys::ctrl_s));
  // The save is under way once the editor holds its temporary file open.
  const auto deadline = std::chrono::steady_clock::now() + seconds(60);
  while (!holds_a_new_file(session.pid(), dir.path(), file) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no save was seen under way";
  session.signal(SIGTERM);
  const auto status = session.wait_exit(seconds(120));
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
  EXPECT_TRUE(read_bytes(file) == "x" + content) << "the file is not the new content, whole";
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
  EditorSession session(editor_options("doc.txt", dir.path()));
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
  EXPECT_EQ(read_bytes(file), original);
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

// The editor with its own crash handling only: the address sanitizer's signal stack would
// hide a handler that has none.
SessionOptions crash_options(const TempDir& dir) {
  SessionOptions options = editor_options("doc.txt", dir.path());
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  options.environment.push_back(
      "ASAN_OPTIONS=" + std::string(asan_options != nullptr ? asan_options : "") +
      ":use_sigaltstack=0");
  return options;
}

TEST(EditorEnding, ACrashSignalGivesTheTerminalBackAndDiesOfIt) {
  for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) {
    SCOPED_TRACE(signal_name(number));
    TempDir dir;
    dir.write("doc.txt", original);
    EditorSession session(crash_options(dir));
    ASSERT_TRUE(make_an_edit(session));
    session.signal(number);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->signal, number) << describe(*status);
    EXPECT_TRUE(terminal_given_back(session));
  }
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
      {"a stack overflow", "\x1b[21~", SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("doc.txt", original);
    EditorSession session(crash_options(dir));
    session.send(c.key);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->signal, c.signal) << describe(*status);
    EXPECT_TRUE(terminal_given_back(session));
  }
}

// Waits, as closely as a loop of look-ups can, for the moment the program switches the
// terminal to raw mode.
bool raw_mode_comes_on(const PtySession& session) {
  const auto deadline = std::chrono::steady_clock::now() + default_patience;
  while ((session.termios_now().c_lflag & ICANON) != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
  }
  return true;
}

// A signal at any moment of the start (before the handlers, as raw mode comes on, before the
// first frame, after it) finds the terminal either untouched or guarded. Signals 32 and 33,
// which the C library keeps for its threads and lets no program handle, wait until the
// terminal is given back.
TEST(EditorEnding, ASignalAtAnyMomentOfTheStartLeavesTheTerminalAsItWas) {
  struct Case {
    std::string_view name;
    int signal;
    bool waits;  // the run goes on, and ends by it after Esc
  };
  const Case cases[] = {
      {"an ending signal", SIGTERM, false},
      {"a crash signal", SIGSEGV, false},
      {"signal 32", 32, true},
      {"signal 33", 33, true},
  };
  constexpr int moments_as_raw_mode_comes_on = 30;
  constexpr int moments_spread = 40;  // 0.75 ms apart: past the first frame of a usual start
  for (const Case& c : cases) {
    for (int moment = 0; moment < moments_as_raw_mode_comes_on + moments_spread; ++moment) {
      const bool as_raw_mode_comes_on = moment < moments_as_raw_mode_comes_on;
      const auto delay = std::chrono::microseconds(750 * (moment - moments_as_raw_mode_comes_on));
      SCOPED_TRACE(std::string(c.name) + (as_raw_mode_comes_on
                                              ? " as raw mode comes on"
                                              : " " + std::to_string(delay.count()) + " µs in"));
      TempDir dir;
      dir.write("doc.txt", original);
      SessionOptions options = crash_options(dir);
      // Before the editor's own, the sanitizer's handler would answer SIGSEGV with a report
      // that takes seconds.
      options.environment.back() += ":handle_segv=0";
      PtySession session(options);
      if (as_raw_mode_comes_on) {
        ASSERT_TRUE(raw_mode_comes_on(session)) << session.describe();
      } else {
        std::this_thread::sleep_for(delay);
      }
      session.signal(c.signal);
      if (c.waits && wait_for_first_frame(session)) {
        session.send(keys::esc);
      }
      const auto status = session.wait_exit();
      ASSERT_TRUE(status) << session.describe();
      // Between fork and exec the test's own sanitizer answers a SIGSEGV, with exit status 1.
      if (c.signal != SIGSEGV) {
        EXPECT_EQ(status->signal, c.signal) << describe(*status);
      }
      EXPECT_EQ(termios_difference(session.termios_at_start(), session.termios_now()), "");
    }
  }
}

// The processes `pid` has started and not yet lost.
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; list >> child;) {
    children.push_back(child);
  }
  return children;
}

// Waits for a process that is not our child to end: gone, or a zombie nobody reaps.
bool ends(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + default_patience;
  for (char state = process_state(pid); state != '?' && state != 'Z'; state = process_state(pid)) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Closing a terminal window hangs its terminal up; the interactive shell in it, told so, then
// sends its jobs a SIGHUP of its own, which reaches the editor while it keeps the edits and
// gives the terminal back. The message that says where the edits went must still be written.
TEST(EditorEnding, AWindowClosedUnderAnInteractiveShellKeepsTheEditsAndSaysWhere) {
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempDir dir;
    dir.write("doc.txt", original);
    PtySession shell({.arguments = {"/bin/bash", "--norc", "--noprofile", "-i"},
                      .working_directory = dir.path(),
                      .cols = screen_cols,
                      .rows = screen_rows,
                      .environment = {"PS1=$ ", "HISTFILE=/dev/null"}});
    shell.send(std::string("'") + WRENIX_BINARY + "' doc.txt 2>errors.txt\r");
    ASSERT_TRUE(wait_for_first_frame(shell)) << shell.describe();
    ASSERT_TRUE(make_an_edit(shell));
    const std::vector<pid_t> editor = children_of(shell.pid());
    ASSERT_EQ(editor.size(), 1U);
    shell.close_master();
    ASSERT_TRUE(shell.wait_exit()) << shell.describe();
    ASSERT_TRUE(ends(editor[0])) << "the editor outlived its window";
    EXPECT_EQ(read_bytes(dir.path() / "doc.txt.save"), edited);
    const std::string errors = read_bytes(dir.path() / "errors.txt");
    EXPECT_TRUE(errors.ends_with("Unsaved edits were written to doc.txt.save\n")) << errors;
  }
}

}  // namespace
}  // namespace wrenix::e2e
