// Saves attacked as another program, another user on the same machine or a failing disk
// would: the file changed, replaced, deleted or created behind the editor's back, links and
// special files put in its place, temporary names taken ahead, metadata the save must keep,
// and a write that fails half way through a file rewritten in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file/file_size_signal.hpp"
#include "input/child_process.hpp"
#include "input/file_contents.hpp"
#include "input/save.hpp"
#include "input/save_in_child.hpp"
#include "support/loaded_document.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::input {
namespace {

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

ino_t inode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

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
      {"rewritten in place, same size, later", true,
       [](const std::string& file) {
         write_bytes(file, "OLD\n");
         const timespec later[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                    {.tv_sec = ::time(nullptr) + 5, .tv_nsec = 0}};
         ::utimensat(AT_FDCWD, file.c_str(), later, 0);
       },
       true},
      // The change time shows what the modification time, put back, no longer does.
      {"rewritten in place, same size, the old times put back", true,
       [](const std::string& file) {
         struct stat old {};
         ::stat(file.c_str(), &old);
         write_bytes(file, "OLD\n");
         const timespec times[2] = {old.st_atim, old.st_mtim};
         ::utimensat(AT_FDCWD, file.c_str(), times, 0);
       },
       true},
      {"replaced by a rename", true,
       [](const std::string& file) {
         write_bytes(file + ".new", "old\n");
         fs::rename(file + ".new", file);
       },
       true},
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

// A pseudo-terminal standing in for the user's terminal.
class Pty {
 public:
  Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      name_ = ::ptsname(master_);
    }
  }
  ~Pty() { ::close(master_); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& name() const { return name_; }
  // What reached the terminal; the slave is never opened, so nothing can but a save.
  std::string received() const {
    char buffer[256];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
  }

 private:
  int master_;
  std::string name_;
};

TEST(SaveAttack, APathThatNoLongerLeadsToTheOpenedFileIsNeverWritten) {
  const Pty pty;
  ASSERT_FALSE(pty.name().empty());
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

TEST(SaveAttack, TemporaryNamesTakenAheadDoNotForceAWriteInPlace) {
  const TempDir dir;
  const std::string file = dir / "doc.txt";
  write_bytes(file, "old\n");
  Snapshot planted;
  const std::string pid = std::to_string(::getpid());
  for (int i = 0; i < 100; ++i) {
    planted[".doc.txt." + pid + "." + std::to_string(i)] = "taken\n";
  }
  for (const std::string name : {".doc.txt.tmp", ".doc.txt.swp", "doc.txt~", "doc.txt.tmp",
                                 ".doc.txt.0", ".doc.txt.new", "doc.txt.save"}) {
    planted[name] = "taken\n";
  }
  for (const auto& [name, content] : planted) {
    write_bytes(dir / name, content);
  }
  const ino_t inode = inode_of(file);
  EditorState state = loaded_and_edited(file);
  save_document(state);
  EXPECT_EQ(state.minibuffer, saved);
  EXPECT_NE(inode_of(file), inode) << "written in place";
  planted["doc.txt"] = "mine\n";
  EXPECT_EQ(snapshot(dir.path()), planted);
}

std::string attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(size));
}

// The kernel's form of an access ACL: a version, then entries of tag, permissions and id,
// in the order of their tags.
std::string access_acl_giving_nobody_read_write() {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t undefined = 0xFFFFFFFF;
  const Entry entries[] = {
      {0x01, 6, undefined},  // owner
      {0x02, 6, 65534},      // user nobody
      {0x04, 4, undefined},  // owning group
      {0x10, 6, undefined},  // mask
      {0x20, 4, undefined},  // others
  };
  std::string acl(4, '\0');
  acl[0] = 2;
  for (const Entry& entry : entries) {
    acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  }
  return acl;
}

// The kernel's form of a file capability: a revision and its flags, then the permitted and
// inheritable sets, two words each.
std::string file_capability_net_bind_service() {
  const std::uint32_t words[] = {0x02000000, 1u << 10, 0, 0, 0};
  return {reinterpret_cast<const char*>(words), sizeof words};
}

TEST(SaveAttack, ExtendedAttributesAndAclsSurviveAnAtomicSave) {
  const TempDir dir;
  const std::string file = dir / "doc.txt";
  write_bytes(file, "old\n");
  const std::string comment = "kept";
  if (::setxattr(file.c_str(), "user.comment", comment.data(), comment.size(), 0) != 0) {
    GTEST_SKIP() << "no user extended attributes on the file system of " << dir.path() << ": "
                 << std::strerror(errno);
  }
  const std::string acl = access_acl_giving_nobody_read_write();
  const bool has_acl =
      ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  // A file capability (what setcap gives), which the kernel takes away when the file is
  // written; only root may give one.
  const std::string capability = file_capability_net_bind_service();
  if (::setxattr(file.c_str(), "security.capability", capability.data(), capability.size(), 0) !=
      0) {
    GTEST_SKIP() << "no file capabilities here: " << std::strerror(errno);
  }
  const ino_t inode = inode_of(file);
  const std::string acl_before = attribute(file, "system.posix_acl_access");
  EditorState state = loaded_and_edited(file);
  save_document(state);
  EXPECT_EQ(state.minibuffer, saved);
  EXPECT_NE(inode_of(file), inode) << "written in place";
  EXPECT_EQ(attribute(file, "user.comment"), comment);
  EXPECT_EQ(attribute(file, "security.capability"), capability);
  if (!has_acl) {
    GTEST_SKIP() << "no ACLs on the file system of " << dir.path();
  }
  EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl_before);
  EXPECT_NE(acl_before, "<none>");
}

int inode_flags(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = -1;
  if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    flags = -1;
  }
  ::close(fd);
  return flags;
}

bool set_inode_flags(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return set;
}

TEST(SaveAttack, InodeFlagsSurviveAnAtomicSave) {
  struct Case {
    std::string_view name;  // as chattr calls it
    int flag;
  };
  const Case cases[] = {{"d (no dump)", FS_NODUMP_FL},
                        {"A (no atime)", FS_NOATIME_FL},
                        {"d and A", FS_NODUMP_FL | FS_NOATIME_FL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string file = dir / "doc.txt";
    write_bytes(file, "old\n");
    const int before = inode_flags(file);
    if (before < 0 || !set_inode_flags(file, before | c.flag)) {
      GTEST_SKIP() << "the file system of " << dir.path() << " refuses chattr +" << c.name;
    }
    const ino_t inode = inode_of(file);
    EditorState state = loaded_and_edited(file);
    save_document(state);
    EXPECT_EQ(state.minibuffer, saved);
    EXPECT_NE(inode_of(file), inode) << "written in place";
    EXPECT_EQ(inode_flags(file), before | c.flag);
  }
}

TEST(SaveAttack, SetUserAndGroupIdBitsSurviveTheirOwnersSave) {
  for (const mode_t bits : {mode_t{04755}, mode_t{02755}, mode_t{06750}}) {
    SCOPED_TRACE(bits);
    const TempDir dir;
    const std::string file = dir / "tool.sh";
    write_bytes(file, "old\n");
    hand_to_nobody(dir.path());
    ASSERT_EQ(::chmod(file.c_str(), bits), 0);
    const EditorState state = loaded_and_edited(file);
    const ino_t inode = inode_of(file);
    const SaveOutcome outcome = save_in_child(state, {.unprivileged = true});
    EXPECT_EQ(outcome.minibuffer, saved);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, bits);
    EXPECT_NE(status.st_ino, inode) << "written in place";
    EXPECT_EQ(read_bytes(file), "mine\n");
  }
}

// Bytes this process has written so far, as the kernel counts them.
std::optional<std::uint64_t> bytes_written_by_this_process() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::uint64_t value = 0;
  while (io >> field >> value) {
    if (field == "wchar:") {
      return value;
    }
  }
  return std::nullopt;
}

TEST(SaveAttack, AFileWhoseOwnerANewFileCannotTakeIsWrittenInPlaceAndOnlyOnce) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the file must belong to another user than the one who saves";
  }
  const TempDir dir;
  const std::string file = dir / "shared.txt";
  write_bytes(file, "old\n");
  hand_to_nobody(dir.path());
  // Root's, and writable by nobody's group: nobody may write it but not give a file to root.
  ASSERT_EQ(::chown(file.c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  const ino_t inode = inode_of(file);
  EditorState state = state_of_file(file);
  const std::string text(std::size_t{4} << 20, 'x');
  state.lines = document::Lines({text});
  const std::string reply = run_in_child({.unprivileged = true}, [&state] {
    // A process that gave up root may not read its own /proc files until it says so.
    ::prctl(PR_SET_DUMPABLE, 1);
    const std::optional<std::uint64_t> before = bytes_written_by_this_process();
    save_document(state);
    const std::optional<std::uint64_t> after = bytes_written_by_this_process();
    if (!before || !after) {
      return std::string("no count of the bytes written");
    }
    return state.minibuffer + " | " + std::to_string(*after - *before);
  });
  const std::size_t bar = reply.find(" | ");
  ASSERT_NE(bar, std::string::npos) << reply;
  EXPECT_EQ(reply.substr(0, bar), saved);
  EXPECT_LT(std::stoull(reply.substr(bar + 3)), text.size() * 3 / 2) << "written twice";
  EXPECT_EQ(inode_of(file), inode);
  EXPECT_EQ(read_bytes(file), text + "\n");
}

// Makes every write of exactly `size` bytes fail with EIO in this process from now on, as a
// failing disk would; writes of any other size go through.
bool fail_writes_of(std::uint32_t size) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, size, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{.len = sizeof filter / sizeof filter[0], .filter = filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(SaveAttack, AWriteInPlaceThatFailsPartWayPutsTheOldBytesBack) {
  constexpr std::uint32_t failing_size = 777;
  std::string ten_lines;
  for (int i = 0; i < 10; ++i) {
    ten_lines += "line\n";
  }
  struct Case {
    std::string_view name;
    // Saved before the fault, so that the file no longer holds the loaded text.
    std::function<void(EditorState&)> earlier_save;
    // The length line 9 needs for the second piece of the failing save to be `failing_size`
    // bytes long: the break after line 0 and lines 1 to 9 with theirs.
    std::size_t last_line;
    std::string restored;
  };
  const Case cases[] = {
      {"the file as loaded", nullptr, failing_size - 42, ten_lines},
      {"the file as saved before",
       [](EditorState& state) {
         state.lines.edit(5) = "L5";
         save_document(state);
       },
       failing_size - 40, "line\nline\nline\nline\nline\nL5\nline\nline\nline\nline\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string file = dir / "doc.txt";
    write_bytes(file, ten_lines);
    // A second name makes the save write in place.
    fs::create_hard_link(file, dir / "other.txt");
    const ino_t inode = inode_of(file);
    const std::string reply = run_in_child({}, [&] {
      file::ignore_file_size_signal();
      EditorState state = state_of_file(file);
      if (c.earlier_save) {
        c.earlier_save(state);
        if (state.minibuffer != saved) {
          return "earlier save: " + state.minibuffer;
        }
      }
      // A line longer than any piece goes out alone, so the first piece is all new bytes.
      state.lines.edit(0) = std::string(std::size_t{8} << 20, 'y');
      state.lines.edit(9) = std::string(c.last_line, 'x');
      if (!fail_writes_of(failing_size)) {
        return std::string("no seccomp filter: ") + std::strerror(errno);
      }
      save_document(state);
      const std::string failed_save = state.minibuffer;
      const bool restored =
          snapshot(dir.path()) == Snapshot{{"doc.txt", c.restored}, {"other.txt", c.restored}};
      // The file as restored is the file as known: a save that can be written goes ahead
      // rather than taking the write-back for another program's change.
      state.lines.edit(9) = "last";
      save_document(state);
      return failed_save + (restored ? " | restored | " : " | not restored | ") + state.minibuffer;
    });
    if (reply.starts_with("no seccomp filter")) {
      GTEST_SKIP() << reply;
    }
    EXPECT_EQ(reply,
              "Failed to save file: Input/output error (the file was restored) | restored | " +
                  std::string(saved));
    EXPECT_EQ(inode_of(file), inode);
  }
}

}  // namespace
}  // namespace wrenix::input
