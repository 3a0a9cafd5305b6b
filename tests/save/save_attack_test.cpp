// Saves attacked as another program or a failing disk would, as the user sees them: the file
// changed or created behind the editor's back, links and special files put in its place, and
// a write that fails half way through a file rewritten in place. What the disk code keeps of
// the file and how it notices a change are tried in tests/file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "save/save.hpp"
#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/folder_snapshot.hpp"
#include "support/loaded_document.hpp"
#include "support/pty.hpp"
#include "support/repeat.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::save {
namespace {

using support::fail_writes_of;
using support::hand_to_nobody;
using support::read_bytes;
using support::run_in_child;
using support::snapshot;
using support::Snapshot;
using support::write_bytes;

using support::state_of_file;
using support::TempDir;

namespace fs = std::filesystem;
using document::EditorState;

constexpr std::string_view saved = "File saved successfully!";
constexpr std::string_view changed =
    "Not saved: the file changed on disk since it was read (save again to overwrite)";

// Loaded, then the whole text replaced by "mine", as typing would.
EditorState loaded_and_edited(const std::string& path) {
  EditorState state = state_of_file(path);
  if (state.lines.empty()) {
    state.lines.insert(0, "mine", document::LineTerminator::Lf);
  } else {
    state.lines.edit(0) = "mine";
    while (state.lines.size() > 1) {
      state.lines.erase(1);
    }
  }
  return state;
}

// Which changes a save notices is the disk code's (tests/file); here, what the user is told and
// that the next save overwrites.
TEST(SaveAttack, AFileChangedByAnotherProgramIsOverwrittenOnlyByTheSecondSave) {
  struct Case {
    std::string_view name;
    bool existed;                                    // at load
    std::function<void(const std::string&)> change;  // after load, by the other program
    bool refused;
  };
  const Case cases[] = {
      {"rewritten in place, longer", true,
       [](const std::string& file) { write_bytes(file, "theirs, longer\n"); }, true},
      {"created where there was none", false,
       [](const std::string& file) { write_bytes(file, "theirs\n"); }, true},
      {"deleted", true, [](const std::string& file) { fs::remove(file); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string file = dir / "doc.txt";
    if (c.existed) {
      write_bytes(file, "old\n");
    }
    EditorState state = loaded_and_edited(file);
    c.change(file);
    const Snapshot theirs = snapshot(dir.path());
    state.mode = document::Mode::Minor;
    save_document(state);
    EXPECT_EQ(state.mode, document::Mode::Edit);
    if (c.refused) {
      EXPECT_EQ(state.minibuffer, changed);
      EXPECT_EQ(snapshot(dir.path()), theirs);
      save_document(state);
    }
    EXPECT_EQ(state.minibuffer, saved);
    EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"doc.txt", "mine\n"}}));
    // What this save wrote is the file as now known: the next save goes ahead.
    save_document(state);
    EXPECT_EQ(state.minibuffer, saved);
  }
}

// The kernel's guard against hard links to other users' files, off for a test and set back.
class HardLinksUnprotected {
 public:
  HardLinksUnprotected() {
    std::ifstream(setting) >> old_;
    std::ofstream(setting) << 0;
    std::ifstream(setting) >> now_;
  }
  ~HardLinksUnprotected() { std::ofstream(setting) << old_; }
  HardLinksUnprotected(const HardLinksUnprotected&) = delete;
  HardLinksUnprotected& operator=(const HardLinksUnprotected&) = delete;

  bool off() const { return now_ == 0; }

 private:
  static constexpr const char* setting = "/proc/sys/fs/protected_hardlinks";
  int old_ = 1;
  int now_ = 1;
};

// Root edits a user's file in a folder that user writes to; the user replaces it with a hard
// link to a file only root may write. "Save again to overwrite" is for a change of the file
// that was loaded: the confirmed save puts a new file at the name, and root's file keeps its
// bytes.
TEST(SaveAttack, AHardLinkPlantedByAnotherUserIsNeverWrittenThrough) {
  const std::optional<uid_t> hostile = support::hostile_user();
  if (!hostile) {
    GTEST_SKIP() << "needs root, to act as another user made with useradd";
  }
  const HardLinksUnprotected unprotected;
  if (!unprotected.off()) {
    GTEST_SKIP() << "fs.protected_hardlinks cannot be turned off here";
  }
  const TempDir dir;
  fs::create_directory(dir / "shared");
  fs::create_directory(dir / "root-only");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  write_bytes(dir / "root-only/secret.txt", "root's\n");
  ASSERT_EQ(::chmod((dir / "root-only/secret.txt").c_str(), 0600), 0);
  write_bytes(dir / "shared/doc.txt", "old\n");
  ASSERT_EQ(::chown((dir / "shared").c_str(), *hostile, 0), 0);
  ASSERT_EQ(::chown((dir / "shared/doc.txt").c_str(), *hostile, 0), 0);
  ASSERT_EQ(::chmod((dir / "shared/doc.txt").c_str(), 0640), 0);
  EditorState state = loaded_and_edited(dir / "shared/doc.txt");
  const std::string planted = run_in_child({.as_user = hostile}, [&dir] {
    return ::unlink((dir / "shared/doc.txt").c_str()) == 0 &&
                   ::link((dir / "root-only/secret.txt").c_str(),
                          (dir / "shared/doc.txt").c_str()) == 0
               ? std::string("planted")
               : std::string(std::strerror(errno));
  });
  ASSERT_EQ(planted, "planted");
  save_document(state);
  EXPECT_EQ(state.minibuffer, changed);
  EXPECT_EQ(read_bytes(dir / "root-only/secret.txt"), "root's\n");
  save_document(state);
  EXPECT_EQ(state.minibuffer, saved);
  EXPECT_EQ(read_bytes(dir / "root-only/secret.txt"), "root's\n");
  EXPECT_EQ(read_bytes(dir / "shared/doc.txt"), "mine\n");
  struct stat written {};
  ASSERT_EQ(::stat((dir / "shared/doc.txt").c_str(), &written), 0);
  EXPECT_EQ(written.st_nlink, 1u);
  EXPECT_EQ(written.st_uid, *hostile) << "the loaded file's owner";
  EXPECT_EQ(written.st_mode & 07777, 0640u);
}

TEST(SaveAttack, APathThatNoLongerLeadsToTheOpenedFileIsNeverWritten) {
  // A pseudo-terminal standing in for the user's terminal: nothing but a save writes to it.
  const support::Pty pty;
  struct Case {
    std::string_view name;
    std::function<EditorState(const TempDir&)> prepare;
    std::string_view message;  // after the path
  };
  const std::string_view elsewhere = " is no longer the file that was opened";
  const Case cases[] = {
      {"a symbolic link planted over the file",
       [](const TempDir& dir) {
         write_bytes(dir / "doc.txt", "old\n");
         EditorState state = loaded_and_edited(dir / "doc.txt");
         fs::remove(dir / "doc.txt");
         fs::create_symlink("victim/secret.txt", dir / "doc.txt");
         return state;
       },
       elsewhere},
      {"a symbolic link re-pointed",
       [](const TempDir& dir) {
         write_bytes(dir / "mine.txt", "old\n");
         fs::create_symlink("mine.txt", dir / "doc.txt");
         EditorState state = loaded_and_edited(dir / "doc.txt");
         fs::remove(dir / "doc.txt");
         fs::create_symlink("victim/secret.txt", dir / "doc.txt");
         return state;
       },
       elsewhere},
      {"a link planted where a missing file was to be created",
       [](const TempDir& dir) {
         EditorState state = loaded_and_edited(dir / "doc.txt");
         fs::create_symlink("victim/planted.txt", dir / "doc.txt");
         return state;
       },
       elsewhere},
      {"a link to a terminal",
       [&pty](const TempDir& dir) {
         write_bytes(dir / "doc.txt", "\x1b]0;title\x07\x1b[?1049h\n");
         EditorState state = state_of_file(dir / "doc.txt");
         fs::remove(dir / "doc.txt");
         fs::create_symlink(pty.name(), dir / "doc.txt");
         return state;
       },
       elsewhere},
      {"a FIFO",
       [](const TempDir& dir) {
         write_bytes(dir / "doc.txt", "old\n");
         EditorState state = loaded_and_edited(dir / "doc.txt");
         fs::remove(dir / "doc.txt");
         ::mkfifo((dir / "doc.txt").c_str(), 0666);
         return state;
       },
       " is not a regular file"},
      {"the folder moved away and another made in its place",
       [](const TempDir& dir) {
         write_bytes(dir / "sub/doc.txt", "old\n");
         EditorState state = loaded_and_edited(dir / "sub/doc.txt");
         fs::rename(dir / "sub", dir / "moved");
         fs::create_directory(dir / "sub");
         return state;
       },
       elsewhere},
      {"the folder swapped for a link to another",
       [](const TempDir& dir) {
         write_bytes(dir / "sub/doc.txt", "old\n");
         EditorState state = loaded_and_edited(dir / "sub/doc.txt");
         fs::rename(dir / "sub", dir / "moved");
         fs::create_symlink("victim", dir / "sub");
         return state;
       },
       elsewhere},
      {"a missing file's folder replaced",
       [](const TempDir& dir) {
         EditorState state = loaded_and_edited(dir / "sub/doc.txt");
         fs::rename(dir / "sub", dir / "moved");
         fs::create_directory(dir / "sub");
         return state;
       },
       elsewhere},
  };
  for (const Case& c : cases) {
    // The walk that follows no link is made one component at a time where openat2 is missing.
    for (const bool without_openat2 : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (without_openat2 ? ", without openat2" : ""));
      const TempDir dir;
      fs::create_directory(dir / "sub");
      fs::create_directory(dir / "victim");
      write_bytes(dir / "victim/secret.txt", "secret\n");
      EditorState state = c.prepare(dir);
      const Snapshot before = snapshot(dir.path());
      // Refused every time: a second save does not overwrite.
      const std::string refusal = "Not saved: " + state.file_path + std::string(c.message);
      const std::string replies = run_in_child({.without_openat2 = without_openat2}, [&state] {
        save_document(state);
        const std::string first = state.minibuffer;
        save_document(state);
        return first + " | " + state.minibuffer;
      });
      EXPECT_EQ(replies, std::string(refusal).append(" | ").append(refusal));
      EXPECT_EQ(snapshot(dir.path()), before);
      EXPECT_EQ(pty.received(), "");
    }
  }
}

// Which bytes go back, and from where, is the disk code's (tests/file); here, what the user is
// told, and that the next save takes the file as restored for the file as known.
TEST(SaveAttack, AWriteInPlaceThatFailsPartWaySaysTheFileWasRestored) {
  constexpr std::uint32_t failing_size = 777;
  std::string ten_lines;
  for (int i = 0; i < 10; ++i) {
    ten_lines += "line\n";
  }
  const TempDir dir;
  const std::string file = dir / "doc.txt";
  write_bytes(file, ten_lines);
  // A second name makes the save write in place.
  fs::create_hard_link(file, dir / "other.txt");
  const std::string reply = run_in_child({}, [&] {
    EditorState state = state_of_file(file);
    // A line longer than any piece goes out alone; the break after it and lines 1 to 9 make
    // the second piece, `failing_size` bytes long.
    state.lines.edit(0) = std::string(std::size_t{8} << 20, 'y');
    state.lines.edit(9) = std::string(failing_size - 42, 'x');
    if (!fail_writes_of(failing_size)) {
      return std::string("no seccomp filter: ") + std::strerror(errno);
    }
    save_document(state);
    const std::string failed_save = state.minibuffer;
    const bool restored =
        snapshot(dir.path()) == Snapshot{{"doc.txt", ten_lines}, {"other.txt", ten_lines}};
    state.lines.edit(9) = "last";
    save_document(state);
    return failed_save + (restored ? " | restored | " : " | not restored | ") + state.minibuffer;
  });
  if (reply.starts_with("no seccomp filter")) {
    GTEST_SKIP() << reply;
  }
  EXPECT_EQ(reply, "Failed to save file: Input/output error (the file was restored) | restored | " +
                       std::string(saved));
}

// A program that rewrites the head of a log while the editor loads it: whatever moment its
// write lands, before, during or after the read, a save that goes ahead unasked holds the bytes
// the file held, and a refused one is refused once.
TEST(SaveAttack, AWriteDuringTheLoadIsNeverOverwrittenUnasked) {
  const TempDir dir;
  const std::string file = dir / "log.txt";
  const std::string text = support::repeat("a line of the log, long enough to count\n", 400'000);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    write_bytes(file, text);
    const auto delay = std::chrono::microseconds(250 * round);
    std::thread writer([&] {
      std::this_thread::sleep_for(delay);
      const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_EQ(::pwrite(fd, "HEAD", 4, 0), 4);
      ::close(fd);
    });
    EditorState state = state_of_file(file);
    writer.join();
    const std::string on_disk = read_bytes(file);
    state.mode = document::Mode::Minor;
    save_document(state);
    if (state.minibuffer == saved) {
      EXPECT_TRUE(state.lines.loaded_text() == on_disk) << "the other program's write is lost";
    } else {
      EXPECT_EQ(state.minibuffer, changed);
      EXPECT_EQ(read_bytes(file), on_disk);
      save_document(state);
      EXPECT_EQ(state.minibuffer, saved);
    }
  }
}

}  // namespace
}  // namespace wrenix::save
