// Saves on real files with a fault injected: a file-size limit where the file is rewritten in
// place, the file replaced behind the editor's back, a symbolic link loop, a full file system,
// each system call of a save failed in turn.
// Each save runs in a forked child, so that a limit or a dropped privilege stays with it. The
// plain permission failures are in save_test.cpp.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "save/save.hpp"
#include "save/save_in_child.hpp"
#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/folder_snapshot.hpp"
#include "support/loaded_document.hpp"
#include "support/repeat.hpp"
#include "support/system_call_faults.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::save {
namespace {

using support::ChildSettings;
using support::hand_to_nobody;
using support::many_lines;
using support::read_bytes;
using support::run_in_child;
using support::snapshot;
using support::Snapshot;
using support::write_bytes;

using support::TempDir;

namespace fs = std::filesystem;
using document::EditorState;
using document::Mode;

constexpr rlim_t most_file_bytes = 1000;
// More than the limit above and more than the small file system below holds.
const std::string long_line(100'000, 'x');

// Handed to nobody first where the child drops its privileges: a change of owner after the
// load would read as another program's change.
EditorState loaded(const std::string& path) {
  hand_to_nobody(fs::path(path).parent_path());
  EditorState state = support::state_of_file(path);
  state.cursor_col = 2;
  state.mode = Mode::Minor;
  state.minibuffer = "typed";
  state.minibuffer_cursor = 5;
  return state;
}

// The file as loaded, then edited to hold `lines`.
EditorState loaded_and_edited(const std::string& path, std::vector<std::string> lines) {
  EditorState state = loaded(path);
  state.lines = document::Lines(std::move(lines));
  return state;
}

std::string failure(int error) {
  return std::string("Failed to save file: ") + std::strerror(error);
}

struct Fault {
  std::string_view name;
  // Sets the fault up in `dir` and returns the state of the editor that is about to save.
  std::function<EditorState(const TempDir& dir)> prepare;
  ChildSettings child;
  std::string message;  // "<path>" stands for the path saved to
};

std::string with_path(std::string message, const std::string& path) {
  if (const std::size_t at = message.find("<path>"); at != std::string::npos) {
    message.replace(at, 6, path);
  }
  return message;
}

// Each entry with its size and its first bytes: the long lines would drown a failure.
std::string listing(const Snapshot& entries) {
  std::string text;
  for (const auto& [name, content] : entries) {
    text += "\n  " + name + ": " + std::to_string(content.size()) + " bytes, " +
            testing::PrintToString(content.substr(0, 16));
  }
  return text;
}

void expect_nothing_lost(const Fault& fault, const TempDir& dir) {
  SCOPED_TRACE(fault.name);
  const EditorState state = fault.prepare(dir);
  hand_to_nobody(dir.path());
  const Snapshot before = snapshot(dir.path());
  const SaveOutcome outcome = save_in_child(state, fault.child);
  EXPECT_EQ(outcome.minibuffer, with_path(fault.message, state.file_path));
  EXPECT_TRUE(outcome.back_in_edit);
  EXPECT_TRUE(outcome.rest_unchanged);
  const Snapshot after = snapshot(dir.path());
  EXPECT_TRUE(after == before) << "the old content must stay, with nothing beside it; before:"
                               << listing(before) << "\nafter:" << listing(after);
}

TEST(SaveFault, AFailedSaveKeepsTheOldContentAndLeavesNoTemporaryFile) {
  const Fault faults[] = {
      {"a file-size limit on a file with a second hard link",
       [](const TempDir& dir) {
         write_bytes(dir / "doc.txt", "old\n");
         fs::create_hard_link(dir / "doc.txt", dir / "other.txt");
         return loaded_and_edited(dir / "doc.txt", {long_line});
       },
       {.file_size_limit = most_file_bytes},
       failure(EFBIG)},
      {"a file-size limit in a directory that takes no new file",
       [](const TempDir& dir) {
         write_bytes(dir / "doc.txt", "old\n");
         ::chmod(dir.path().c_str(), 0555);
         return loaded_and_edited(dir / "doc.txt", {long_line});
       },
       {.unprivileged = true, .file_size_limit = most_file_bytes},
       failure(EFBIG)},
      {"the file replaced by a directory after loading",
       [](const TempDir& dir) {
         write_bytes(dir / "doc.txt", "old\n");
         EditorState state = loaded_and_edited(dir / "doc.txt", {"new"});
         fs::remove(dir / "doc.txt");
         fs::create_directory(dir / "doc.txt");
         write_bytes(dir / "doc.txt/inside.txt", "kept\n");
         return state;
       },
       {},
       "Not saved: <path> is not a regular file"},
      {"the file replaced by a symbolic link loop after loading",
       [](const TempDir& dir) {
         write_bytes(dir / "doc.txt", "old\n");
         EditorState state = loaded_and_edited(dir / "doc.txt", {"new"});
         fs::remove(dir / "doc.txt");
         fs::create_symlink("loop.txt", dir / "doc.txt");
         fs::create_symlink("doc.txt", dir / "loop.txt");
         return state;
       },
       {},
       failure(ELOOP)},
      {"a symbolic link loop from the start",
       [](const TempDir& dir) {
         fs::create_symlink("loop.txt", dir / "doc.txt");
         fs::create_symlink("doc.txt", dir / "loop.txt");
         return loaded_and_edited(dir / "doc.txt", {"new"});
       },
       {},
       "Not saved: the file could not be read at start-up"},
      {"the file replaced by a FIFO nobody reads after loading",
       [](const TempDir& dir) {
         write_bytes(dir / "doc.txt", "old\n");
         EditorState state = loaded_and_edited(dir / "doc.txt", {"new"});
         fs::remove(dir / "doc.txt");
         ::mkfifo((dir / "doc.txt").c_str(), 0644);
         return state;
       },
       {},
       "Not saved: <path> is not a regular file"},
  };
  for (const Fault& fault : faults) {
    const TempDir dir;
    expect_nothing_lost(fault, dir);
  }
}

// A small file system of its own, mounted where the tests run as root and may mount.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& mount_point) : mount_point_(mount_point) {
    fs::create_directory(mount_point_);
    mounted_ = ::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    error_ = errno;
  }
  ~SmallFileSystem() {
    if (mounted_) {
      ::umount2(mount_point_.c_str(), MNT_DETACH);
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  std::string why_not() const { return std::strerror(error_); }

 private:
  std::string mount_point_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST(SaveFault, AFullFileSystemKeepsTheOldContent) {
  const Fault faults[] = {
      {"a new file beside the old one",
       [](const TempDir& dir) {
         write_bytes(dir / "small/doc.txt", "old\n");
         return loaded_and_edited(dir / "small/doc.txt", {long_line});
       },
       {},
       failure(ENOSPC)},
      {"written in place, for a second hard link",
       [](const TempDir& dir) {
         write_bytes(dir / "small/doc.txt", "old\n");
         fs::create_hard_link(dir / "small/doc.txt", dir / "small/other.txt");
         return loaded_and_edited(dir / "small/doc.txt", {long_line});
       },
       {},
       failure(ENOSPC)},
  };
  for (const Fault& fault : faults) {
    const TempDir dir;
    const SmallFileSystem small(dir / "small");
    if (!small.mounted()) {
      GTEST_SKIP() << "no file system of 64 KB can be mounted here: " << small.why_not();
    }
    expect_nothing_lost(fault, dir);
  }
}

// Leaves the process a little more address space than it has now.
void limit_memory_to_a_little_more() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t limit =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(::getpagesize()) + (rlim_t{2} << 20);
  const rlimit memory{.rlim_cur = limit, .rlim_max = limit};
  ::setrlimit(RLIMIT_AS, &memory);
}

// A save writes from the lines as they stand, so it needs no memory in proportion to the
// document, and so succeeds where little is left; only a rewrite in place of a file that no
// longer holds the loaded text needs a copy of its old bytes, and without one it must not start.
TEST(SaveFault, ASaveWithLittleMemoryLeftSavesOrFailsAndLeavesTheFileWhole) {
  struct Case {
    std::string_view name;
    bool second_link;   // written in place
    bool saved_before;  // the file no longer holds the loaded text: a copy is made first
    bool succeeds;
  };
  const Case cases[] = {
      {"a new file beside the old one", false, false, true},
      {"written in place over the loaded text", true, false, true},
      {"written in place, after an earlier save", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string file = dir / "doc.txt";
    write_bytes(file, many_lines("first"));
    if (c.second_link) {
      fs::create_hard_link(file, dir / "other.txt");
    }
    EditorState state = loaded(file);
    if (c.saved_before) {
      state.lines.edit(0) = "saved before";
      save_document(state);
      ASSERT_EQ(state.minibuffer, "File saved successfully!");
    }
    // In the middle, so that the bytes around it come from the loaded text and the one line
    // from its own.
    state.lines.edit(state.lines.size() / 2) = "edited";
    std::string expected;
    for (std::size_t i = 0; i < state.lines.size(); ++i) {
      expected += std::string(state.lines[i]) + "\n";
    }
    const Snapshot before = snapshot(dir.path());
    const std::string reply = run_in_child({}, [&state] {
      limit_memory_to_a_little_more();
      save_document(state);
      return state.minibuffer;
    });
    if (c.succeeds) {
      EXPECT_EQ(reply, "File saved successfully!");
      EXPECT_TRUE(read_bytes(file) == expected) << "not the document's bytes";
      EXPECT_EQ(fs::hard_link_count(file), c.second_link ? 2U : 1U);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                c.second_link ? 2 : 1)
          << "something left beside it";
    } else {
      EXPECT_EQ(reply, "Failed to save file: Cannot allocate memory");
      EXPECT_TRUE(snapshot(dir.path()) == before) << "changed, or something left beside it";
    }
  }
}

// The system calls a save makes that a file system or a full disk can fail, each with the
// answers it is likely to give.
const std::map<long, std::vector<int>>& likely_errors() {
  static const std::map<long, std::vector<int>> errors{
      {SYS_openat, {EACCES, ENOSPC, EMFILE, EOPNOTSUPP}},
      {SYS_openat2, {ENOSYS, EACCES}},
      {SYS_newfstatat, {EIO}},
      {SYS_faccessat, {EACCES, EROFS}},
      {SYS_faccessat2, {EACCES, EROFS}},
      {SYS_fchown, {EPERM, ENOSYS}},
      {SYS_fchmod, {EPERM, ENOSYS}},
      {SYS_flistxattr, {EOPNOTSUPP, EIO}},
      {SYS_fgetxattr, {EOPNOTSUPP, EIO}},
      {SYS_fsetxattr, {EOPNOTSUPP, ENOSPC, EPERM}},
      {SYS_fremovexattr, {EOPNOTSUPP, EPERM}},
      {SYS_ioctl, {ENOTTY, EPERM}},
      {SYS_fallocate, {ENOSPC, EOPNOTSUPP}},
      {SYS_write, {ENOSPC, EIO, EDQUOT}},
      {SYS_writev, {ENOSPC, EIO}},
      {SYS_pwrite64, {ENOSPC, EIO}},
      {SYS_lseek, {EIO}},
      {SYS_ftruncate, {EIO, EPERM}},
      {SYS_fsync, {EIO, ENOSPC}},
      {SYS_fdatasync, {EIO}},
      {SYS_linkat, {ENOSPC, EPERM, EMLINK}},
      {SYS_renameat, {EBUSY, EACCES, ENOSPC, EIO}},
      {SYS_renameat2, {EBUSY, EACCES, ENOSPC, EIO}},
      {SYS_unlinkat, {EIO, EPERM}},
      {SYS_readlink, {EACCES}},
  };
  return errors;
}

// One save with one system call failed: what it said, then what it left beside the file.
std::string save_with_fault(const EditorState& loaded,
                            const std::optional<support::SystemCallFault>& fault,
                            std::vector<long>* calls) {
  std::vector<long> watched;
  for (const auto& [number, errors] : likely_errors()) {
    watched.push_back(number);
  }
  const std::string reply = run_in_child({}, [&] {
    EditorState state = loaded;
    const std::optional<std::vector<long>> made =
        support::watch_system_calls(watched, fault, [&state] { save_document(state); });
    if (!made) {
      return std::string("no watch: ") + std::strerror(errno);
    }
    std::string text = state.minibuffer + '\n';
    for (const long call : *made) {
      text += std::to_string(call) + ' ';
    }
    return text;
  });
  const std::size_t end = reply.find('\n');
  if (calls != nullptr && end != std::string::npos) {
    std::istringstream numbers(reply.substr(end + 1));
    for (long call = 0; numbers >> call;) {
      calls->push_back(call);
    }
  }
  return reply.substr(0, end);
}

// Each system call of one save failed in turn with each of its likely answers: the file is
// whole, old or new, nothing is left beside it, and a failure says why.
TEST(SaveFault, EachSystemCallOfASaveFailedInTurnLeavesTheFileWholeAndSaysWhy) {
  struct Start {
    std::string_view name;
    std::function<void(const TempDir& dir)> before_load;
    std::function<void(const TempDir& dir)> after_load;
    bool confirmed;  // the save after a refusal, which writes over a change
  };
  const auto nothing = [](const TempDir&) {};
  const Start starts[] = {
      {"a file replaced by a new one", nothing, nothing, false},
      {"a file with two links, written in place",
       [](const TempDir& dir) { fs::create_hard_link(dir / "doc.txt", dir / "other.txt"); },
       nothing, false},
      {"a file deleted after the load", nothing,
       [](const TempDir& dir) { fs::remove(dir / "doc.txt"); }, false},
      {"another file put at the name, confirmed", nothing,
       [](const TempDir& dir) {
         write_bytes(dir / "theirs.txt", "theirs\n");
         fs::rename(dir / "theirs.txt", dir / "doc.txt");
       },
       true},
  };
  const std::string old_text = "old\nlines\n";
  for (const Start& start : starts) {
    const TempDir dir;
    // The file as loaded, whatever the save before left.
    const auto prepare = [&] {
      dir.empty();
      write_bytes(dir / "doc.txt", old_text);
      start.before_load(dir);
      EditorState state = loaded_and_edited(dir / "doc.txt", {"new", "text"});
      start.after_load(dir);
      state.overwrite_on_next_save = start.confirmed;
      return state;
    };
    const EditorState state = prepare();
    const Snapshot before = snapshot(dir.path());
    std::vector<long> calls;
    const std::string clean = save_with_fault(state, std::nullopt, &calls);
    if (clean.starts_with("no watch")) {
      GTEST_SKIP() << "system calls cannot be watched here: " << clean;
    }
    ASSERT_EQ(clean, "File saved successfully!") << start.name;
    std::map<long, int> made;
    for (const long call : calls) {
      const int index = made[call]++;
      for (const int error : likely_errors().at(call)) {
        SCOPED_TRACE(testing::Message() << start.name << ": system call " << call << " #" << index
                                        << " failed with " << std::strerror(error));
        const EditorState again = prepare();
        const std::string message = save_with_fault(again, {{call, index, error}}, nullptr);
        const Snapshot after = snapshot(dir.path());
        if (message == "File saved successfully!") {
          Snapshot expected;
          for (const auto& [name, bytes] : before) {
            expected[name] = "new\ntext\n";
          }
          expected["doc.txt"] = "new\ntext\n";
          EXPECT_EQ(after, expected);
          continue;
        }
        EXPECT_EQ(after, before) << message;
        EXPECT_TRUE(
            message.starts_with("Failed to save file: " + std::string(std::strerror(error))))
            << message;
      }
    }
  }
}

}  // namespace
}  // namespace wrenix::save
