// Whole files written over real ones: what a write keeps of the file it replaces, how it
// notices another program's change, and what a kill or a failing disk leaves behind.
#include "file/write_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "file/open_file.hpp"
#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/file_status.hpp"
#include "support/folder_snapshot.hpp"
#include "support/repeat.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::file {
namespace {

using support::ChildSettings;
using support::hand_to_nobody;
using support::inode_of;
using support::many_lines;
using support::read_bytes;
using support::run_in_child;
using support::snapshot;
using support::Snapshot;
using support::status_of;
using support::TempDir;
using support::write_bytes;
namespace fs = std::filesystem;

// The status a write ended with, as text, from a child set up by `settings`.
std::string written_in_child(OpenFile& file, const std::vector<std::string>& pieces,
                             const ChildSettings& settings) {
  return run_in_child(settings, [&] {
    const WriteOutcome outcome = file.write(pieces);
    return outcome.status == WriteStatus::Written ? std::string("written")
                                                  : outcome.error.message();
  });
}

// How a write puts the new bytes into the file it writes.
enum class Written : std::uint8_t {
  Replaced,  // a new file renamed over the old one
  InPlace,   // the old file rewritten, keeping its inode
  Created,   // there was none
};

// The file keeps where it stands (links, hard links, its place in the directory), its
// permission bits and its link count; only the bytes change.
TEST(WriteFileKeeps, TheFileItsLinksAndItsPermissionBits) {
  struct Case {
    std::string_view name;
    std::function<void(const TempDir&)> prepare;
    std::string opened;  // the path read and written, in the directory
    std::string target;  // the file that gets the bytes
    ChildSettings child;
    Written written;
    Snapshot after;
  };
  const auto file_with_bits = [](mode_t bits) {
    return [bits](const TempDir& dir) {
      write_bytes(dir / "doc.txt", "old\n");
      ::chmod((dir / "doc.txt").c_str(), bits);
    };
  };
  const Snapshot just_new{{"doc.txt", "new\n"}};
  const Case cases[] = {
      {"bits 0640", file_with_bits(0640), "doc.txt", "doc.txt", {}, Written::Replaced, just_new},
      {"bits 0755", file_with_bits(0755), "doc.txt", "doc.txt", {}, Written::Replaced, just_new},
      {"bits 0600", file_with_bits(0600), "doc.txt", "doc.txt", {}, Written::Replaced, just_new},
      {"bits 0604", file_with_bits(0604), "doc.txt", "doc.txt", {}, Written::Replaced, just_new},
      {"a symbolic link stays a link and its target gets the bytes",
       [](const TempDir& dir) {
         fs::create_directory(dir / "elsewhere");
         write_bytes(dir / "elsewhere/real.txt", "old\n");
         ::chmod((dir / "elsewhere/real.txt").c_str(), 0640);
         fs::create_symlink("elsewhere/real.txt", dir / "link.txt");
       },
       "link.txt",
       "elsewhere/real.txt",
       {},
       Written::Replaced,
       {{"elsewhere", "<dir>"},
        {"elsewhere/real.txt", "new\n"},
        {"link.txt", "-> elsewhere/real.txt"}}},
      {"a dangling symbolic link gets its target created",
       [](const TempDir& dir) { fs::create_symlink("real.txt", dir / "link.txt"); },
       "link.txt",
       "real.txt",
       {},
       Written::Created,
       {{"link.txt", "-> real.txt"}, {"real.txt", "new\n"}}},
      {"a file with two hard links keeps both",
       [](const TempDir& dir) {
         write_bytes(dir / "a.txt", "old\n");
         fs::create_hard_link(dir / "a.txt", dir / "b.txt");
       },
       "a.txt",
       "a.txt",
       {},
       Written::InPlace,
       {{"a.txt", "new\n"}, {"b.txt", "new\n"}}},
      // Root may create files in a read-only directory; nobody may not.
      {"a file in a directory that takes no new file",
       [](const TempDir& dir) {
         write_bytes(dir / "doc.txt", "old\n");
         ::chmod(dir.path().c_str(), 0555);
       },
       "doc.txt",
       "doc.txt",
       {.unprivileged = true},
       Written::InPlace,
       just_new},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    c.prepare(dir);
    const std::string target = dir / c.target;
    struct stat before {};
    ASSERT_EQ(::lstat(target.c_str(), &before) == 0, c.written != Written::Created);
    if (c.child.unprivileged) {
      hand_to_nobody(dir.path());
    }
    OpenFile file(dir / c.opened);
    EXPECT_EQ(written_in_child(file, {"new\n"}, c.child), "written");
    EXPECT_EQ(snapshot(dir.path()), c.after);
    if (c.written == Written::Created) {
      continue;
    }
    const struct stat after = status_of(target);
    EXPECT_EQ(after.st_ino == before.st_ino, c.written == Written::InPlace);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
  }
}

TEST(WriteFile, AMissingFileIsCreatedWithTheUmaskApplied) {
  const TempDir dir;
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    const std::string path = dir / ("new-" + std::to_string(mask) + ".txt");
    OpenFile file(path);
    ASSERT_EQ(file.status(), ReadStatus::Missing);
    const mode_t previous = ::umask(mask);
    const WriteOutcome outcome = file.write({});
    ::umask(previous);
    EXPECT_EQ(outcome.status, WriteStatus::Written) << outcome.error.message();
    EXPECT_EQ(read_bytes(path), "");
    EXPECT_EQ(status_of(path).st_mode & 07777, 0666 & ~mask);
  }
}

// Created again, a file is as private as it was loaded, whatever the umask would give.
TEST(WriteFile, AFileGoneSinceTheLoadIsCreatedAgainWithItsBitsAndOwner) {
  struct Case {
    std::string_view name;
    std::function<void(const std::string& path)> take_away;
  };
  const Case cases[] = {
      {"deleted", [](const std::string& path) { fs::remove(path); }},
      {"renamed away", [](const std::string& path) { fs::rename(path, path + ".moved"); }},
  };
  const bool root = ::geteuid() == 0;
  for (const Case& c : cases) {
    for (const mode_t bits : {mode_t{0600}, mode_t{0640}, mode_t{04700}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << std::oct << bits);
      const TempDir dir;
      const std::string path = dir / "doc.txt";
      write_bytes(path, "old\n");
      // Root saves a file of another user's, who keeps it.
      if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(::chmod(path.c_str(), bits), 0);
      OpenFile file(path);
      c.take_away(path);
      const mode_t previous = ::umask(022);
      const WriteOutcome outcome = file.write({"new\n"});
      ::umask(previous);
      EXPECT_EQ(outcome.status, WriteStatus::Written) << outcome.error.message();
      EXPECT_EQ(read_bytes(path), "new\n");
      const struct stat created = status_of(path);
      EXPECT_EQ(created.st_mode & 07777, bits);
      EXPECT_EQ(created.st_uid, root ? 65534 : ::geteuid());
      EXPECT_EQ(created.st_gid, root ? 65534 : ::getegid());
    }
  }
}

TEST(WriteFile, AFileOfAnotherOwnerKeepsItsOwnerWhenRootWrites) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  const TempDir dir;
  const std::string path = dir / "doc.txt";
  write_bytes(path, "old\n");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  OpenFile file(path);
  EXPECT_EQ(file.write({"new\n"}).status, WriteStatus::Written);
  EXPECT_EQ(read_bytes(path), "new\n");
  EXPECT_EQ(status_of(path).st_uid, 65534u);
  EXPECT_EQ(status_of(path).st_gid, 65534u);
}

// Another program's change is written over only when asked; what a write leaves is the file
// as known from then on.
TEST(WriteFile, AFileChangedByAnotherProgramIsWrittenOverOnlyWhenAsked) {
  struct Case {
    std::string_view name;
    bool existed;                                    // when read
    std::function<void(const std::string&)> change;  // after that, by the other program
    bool refused;
  };
  const Case cases[] = {
      {"rewritten in place, longer", true,
       [](const std::string& path) { write_bytes(path, "theirs, longer\n"); }, true},
      {"rewritten in place, same size, later", true,
       [](const std::string& path) {
         write_bytes(path, "OLD\n");
         const timespec later[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                    {.tv_sec = ::time(nullptr) + 5, .tv_nsec = 0}};
         ::utimensat(AT_FDCWD, path.c_str(), later, 0);
       },
       true},
      // The change time shows what the modification time, put back, no longer does.
      {"rewritten in place, same size, the old times put back", true,
       [](const std::string& path) {
         struct stat old {};
         ::stat(path.c_str(), &old);
         write_bytes(path, "OLD\n");
         const timespec times[2] = {old.st_atim, old.st_mtim};
         ::utimensat(AT_FDCWD, path.c_str(), times, 0);
       },
       true},
      {"replaced by a rename, other bytes of the same size", true,
       [](const std::string& path) {
         write_bytes(path + ".new", "OLD\n");
         fs::rename(path + ".new", path);
       },
       true},
      // The same bytes under another inode (a program that rewrites by rename, overlayfs
      // copying a file up) are no change: the write goes over the name.
      {"replaced by a rename with the same bytes", true,
       [](const std::string& path) {
         write_bytes(path + ".new", "old\n");
         fs::rename(path + ".new", path);
       },
       false},
      {"created where there was none", false,
       [](const std::string& path) { write_bytes(path, "theirs\n"); }, true},
      {"deleted", true, [](const std::string& path) { fs::remove(path); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir / "doc.txt";
    if (c.existed) {
      write_bytes(path, "old\n");
    }
    OpenFile file(path);
    c.change(path);
    const Snapshot theirs = snapshot(dir.path());
    if (c.refused) {
      EXPECT_EQ(file.write({"mine\n"}).status, WriteStatus::Changed);
      EXPECT_EQ(snapshot(dir.path()), theirs);
    }
    EXPECT_EQ(file.write({"mine\n"}, c.refused).status, WriteStatus::Written);
    EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"doc.txt", "mine\n"}}));
    EXPECT_EQ(file.write({"mine again\n"}).status, WriteStatus::Written);
  }
}

TEST(WriteFile, TemporaryNamesTakenAheadDoNotForceAWriteInPlace) {
  const TempDir dir;
  const std::string path = dir / "doc.txt";
  write_bytes(path, "old\n");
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
  const ino_t inode = inode_of(path);
  OpenFile file(path);
  EXPECT_EQ(file.write({"mine\n"}).status, WriteStatus::Written);
  EXPECT_NE(inode_of(path), inode) << "written in place";
  planted["doc.txt"] = "mine\n";
  EXPECT_EQ(snapshot(dir.path()), planted);
}

// A file rewritten in place whose write fails part way gets its old bytes back: the bytes it
// was read with while it still holds them, else a copy taken before the write.
TEST(InPlaceRollback, AWriteThatFailsPartWayPutsTheOldBytesBack) {
  constexpr std::uint32_t failing_size = 777;
  std::string ten_lines;
  for (int i = 0; i < 10; ++i) {
    ten_lines += "line\n";
  }
  const std::string written_before = "line\nline\nline\nline\nline\nL5\nline\nline\nline\nline\n";
  struct Case {
    std::string_view name;
    std::optional<std::string> earlier;  // written before the fault
    std::string restored;
  };
  const Case cases[] = {
      {"the file as read", std::nullopt, ten_lines},
      {"the file as written before", written_before, written_before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir / "doc.txt";
    write_bytes(path, ten_lines);
    // A second name makes the write go in place.
    fs::create_hard_link(path, dir / "other.txt");
    const ino_t inode = inode_of(path);
    const std::string reply = run_in_child({}, [&] {
      OpenFile file(path);
      if (c.earlier && file.write({*c.earlier}).status != WriteStatus::Written) {
        return std::string("the earlier write failed");
      }
      if (!support::fail_writes_of(failing_size)) {
        return std::string("no seccomp filter: ") + std::strerror(errno);
      }
      // Longer than a write goes out in, so that a part of the new bytes is in the file.
      const WriteOutcome failed =
          file.write({std::string(std::size_t{8} << 20, 'y'), std::string(failing_size, 'x')});
      const bool restored =
          snapshot(dir.path()) == Snapshot{{"doc.txt", c.restored}, {"other.txt", c.restored}};
      // The file as restored is the file as known: a write that can be made goes ahead
      // rather than taking the write-back for another program's change.
      const WriteOutcome next = file.write({"last\n"});
      return std::string(failed.status == WriteStatus::Restored ? "restored" : "not restored") +
             " | " + failed.error.message() + (restored ? " | whole | " : " | not whole | ") +
             (next.status == WriteStatus::Written ? "written" : next.error.message());
    });
    if (reply.starts_with("no seccomp filter")) {
      GTEST_SKIP() << reply;
    }
    EXPECT_EQ(reply, "restored | Input/output error | whole | written");
    EXPECT_EQ(inode_of(path), inode);
  }
}

bool makes_nameless_files(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  ::close(fd);
  return fd >= 0;
}

// Writes the file again and again, its first line changing each time, until killed.
[[noreturn]] void write_until_killed(OpenFile file, const std::string& rest) {
  for (int i = 0;; ++i) {
    file.write({i % 2 == 0 ? "even" : "odd", rest});
  }
}

// Whether `text` is one of the file's versions: the old one or a new one, never a mix.
bool is_whole(const std::string& text, const std::string& rest) {
  const std::string first = text.substr(0, text.find('\n'));
  return (first == "first" || first == "even" || first == "odd") &&
         text.substr(first.size()) == rest;
}

// Runs `write` in a child 30 times, killing it each time at a random moment longer than a few
// writes take, so that the kills land in every step of one; `check` looks at what each kill left.
void kill_at_random_moments(const std::function<void()>& write,
                            const std::function<void(int kill)>& check) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> microseconds(0, 150'000);
  for (int kill = 0; kill < 30; ++kill) {
    const pid_t writer = ::fork();
    if (writer == 0) {
      write();
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(microseconds(random)));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    check(kill);
  }
}

TEST(WriteFile, AKillAtAnyMomentOfAWriteLeavesTheFileWholeAndNothingUnfinishedBesideIt) {
  const TempDir dir;
  const std::string path = dir / "doc.txt";
  const std::string old_text = many_lines("first");
  const std::string rest = old_text.substr(old_text.find('\n'));
  write_bytes(path, old_text);
  const OpenFile file(path);
  const bool nameless = makes_nameless_files(dir.path());
  kill_at_random_moments([&] { write_until_killed(file, rest); },
                         [&](int kill) {
                           EXPECT_TRUE(is_whole(read_bytes(path), rest))
                               << "kill " << kill << ": the file is not whole";
                           if (nameless) {
                             for (const auto& entry : fs::directory_iterator(dir.path())) {
                               if (entry.path().filename() == "doc.txt") {
                                 continue;
                               }
                               // No call replaces a name with a nameless file, so a kill between
                               // naming the finished file and the rename leaves it; before that
                               // moment nothing has a name.
                               EXPECT_TRUE(is_whole(read_bytes(entry.path()), rest))
                                   << "kill " << kill << " left " << entry.path().filename()
                                   << " beside it, unfinished";
                               fs::remove(entry.path());
                             }
                           }
                         });
}

// The text in pieces of 64 KiB, so that a write of it takes many system calls.
std::vector<std::string> in_pieces(const std::string& text) {
  constexpr std::size_t piece = std::size_t{64} << 10;
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    pieces.push_back(text.substr(at, piece));
  }
  return pieces;
}

// Creates the file again and again, taking it away after each time, until killed.
[[noreturn]] void create_until_killed(OpenFile file, const std::vector<std::string>& pieces) {
  for (;;) {
    file.write(pieces);
    ::unlink(file.path().c_str());
  }
}

TEST(WriteFile, AKillAtAnyMomentOfCreatingAFileLeavesItWholeOrAbsentAndNothingBesideIt) {
  const TempDir dir;
  const std::string path = dir / "doc.txt";
  const std::string text = many_lines("new");
  const std::vector<std::string> pieces = in_pieces(text);
  write_bytes(path, "old\n");
  const OpenFile file(path);
  fs::remove(path);
  const bool nameless = makes_nameless_files(dir.path());
  kill_at_random_moments(
      [&] { create_until_killed(file, pieces); },
      [&](int kill) {
        if (fs::exists(path)) {
          EXPECT_TRUE(read_bytes(path) == text) << "kill " << kill << " left a partial file";
          fs::remove(path);
        }
        if (nameless) {
          for (const auto& entry : fs::directory_iterator(dir.path())) {
            ADD_FAILURE() << "kill " << kill << " left " << entry.path().filename() << " beside it";
            fs::remove(entry.path());
          }
        }
      });
}

// Another program puts its file at the name while a save creates it there, at any moment from
// before the save looks to after it has put its own there. Whoever comes first keeps the
// name: a save that comes second is refused, and writes over their file only when asked.
TEST(WriteFile, AFileThatAppearsWhileTheFileIsCreatedIsNeverReplaced) {
  const TempDir dir;
  const TempDir theirs_dir;
  const std::string path = dir / "doc.txt";
  const std::string theirs = theirs_dir / "theirs.txt";
  write_bytes(theirs, "theirs\n");
  const std::string text = many_lines("new");
  const std::vector<std::string> pieces = in_pieces(text);
  write_bytes(path, "old\n");
  const OpenFile loaded(path);
  fs::remove(path);
  const auto started = std::chrono::steady_clock::now();
  OpenFile(loaded).write(pieces);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::int64_t> microseconds(0, took.count() * 3 / 2);
  bool refused = false;
  for (int attempt = 0; attempt < 40; ++attempt) {
    SCOPED_TRACE(attempt);
    fs::remove(path);
    const std::int64_t delay = microseconds(random);
    const pid_t attacker = ::fork();
    if (attacker == 0) {
      ::usleep(static_cast<useconds_t>(delay));
      ::_exit(::link(theirs.c_str(), path.c_str()) == 0 ? 0 : 1);
    }
    OpenFile file = loaded;
    const WriteOutcome outcome = file.write(pieces);
    int status = 0;
    ::waitpid(attacker, &status, 0);
    const bool theirs_first = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!theirs_first) {
      EXPECT_EQ(outcome.status, WriteStatus::Written) << outcome.error.message();
      EXPECT_TRUE(read_bytes(path) == text) << "not the saved text";
      continue;
    }
    refused = true;
    EXPECT_EQ(outcome.status, WriteStatus::Changed) << outcome.error.message();
    EXPECT_EQ(inode_of(path), inode_of(theirs)) << "their file was replaced";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "something left beside it";
    EXPECT_EQ(file.write(pieces).status, WriteStatus::Changed) << "refused only once";
    EXPECT_EQ(file.write(pieces, true).status, WriteStatus::Written);
    EXPECT_TRUE(read_bytes(path) == text);
    EXPECT_EQ(read_bytes(theirs), "theirs\n");
  }
  EXPECT_TRUE(refused) << "their file never came first";
}

}  // namespace
}  // namespace wrenix::file
