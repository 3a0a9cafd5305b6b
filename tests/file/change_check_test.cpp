// How a write tells another program's change of the bytes from a change of the file's
// metadata alone: on the user's own chmod and the like, on clocks that count whole seconds,
// and for a program woken by the save's own rename.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file/open_file.hpp"
#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/file_status.hpp"
#include "support/mounted_file_system.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::file {
namespace {

using support::BackgroundChild;
using support::FileSystemKind;
using support::hand_to_nobody;
using support::MountedFileSystem;
using support::read_bytes;
using support::status_of;
using support::TempDir;
using support::write_bytes;
namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

bool set_inode_flags(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return set;
}

std::string extended_attribute(const std::string& path, const char* name) {
  char value[64];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "" : std::string(value, static_cast<std::size_t>(size));
}

// What another program writes over the file in place: the same bytes in capitals, the same
// size and, on a coarse clock, the same times.
bool write_capitals(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  char bytes[256];
  const ssize_t size = fd < 0 ? -1 : ::pread(fd, bytes, sizeof bytes, 0);
  for (ssize_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(bytes[i])));
  }
  const bool written = size > 0 && ::pwrite(fd, bytes, static_cast<std::size_t>(size), 0) == size;
  ::close(fd);
  return written;
}

// The user's own chmod, chown, chattr, touch, link or rewrite of the same bytes changes no
// byte: the save goes ahead, and the file keeps the metadata it was given.
TEST(ChangeCheck, AChangeOfMetadataAloneIsNoChangeAndIsKept) {
  struct Case {
    std::string_view name;
    // Empty when done; otherwise why this file system or user cannot do it.
    std::function<std::string(const std::string&)> change;
    std::function<void(const std::string&)> expect_kept;
  };
  const auto nothing_to_keep = [](const std::string&) {};
  const Case cases[] = {
      {"chmod",
       [](const std::string& path) {
         fs::permissions(path, fs::perms(0640));
         return std::string();
       },
       [](const std::string& path) { EXPECT_EQ(status_of(path).st_mode & 07777, 0640U); }},
      {"chown",
       [](const std::string& path) {
         return ::chown(path.c_str(), nobody, nobody) == 0 ? "" : std::strerror(errno);
       },
       [](const std::string& path) { EXPECT_EQ(status_of(path).st_uid, nobody); }},
      {"chattr +i, then -i",
       [](const std::string& path) {
         const bool changed = set_inode_flags(path, FS_IMMUTABLE_FL) && set_inode_flags(path, 0);
         return changed ? "" : "no chattr +i here";
       },
       nothing_to_keep},
      {"touch",
       [](const std::string& path) {
         const timespec later[2] = {{.tv_sec = 0, .tv_nsec = UTIME_NOW},
                                    {.tv_sec = ::time(nullptr) + 60, .tv_nsec = 0}};
         ::utimensat(AT_FDCWD, path.c_str(), later, 0);
         return std::string();
       },
       nothing_to_keep},
      {"a hard link",
       [](const std::string& path) {
         fs::create_hard_link(path, path + ".link");
         return std::string();
       },
       [](const std::string& path) {
         EXPECT_EQ(read_bytes(path + ".link"), "mine\n");
         EXPECT_EQ(status_of(path).st_nlink, 2U);
       }},
      {"an extended attribute",
       [](const std::string& path) {
         return ::setxattr(path.c_str(), "user.note", "kept", 4, 0) == 0 ? ""
                                                                         : std::strerror(errno);
       },
       [](const std::string& path) { EXPECT_EQ(extended_attribute(path, "user.note"), "kept"); }},
      {"the same bytes written again",
       [](const std::string& path) {
         write_bytes(path, "old\n");
         return std::string();
       },
       nothing_to_keep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir / "doc.txt";
    write_bytes(path, "old\n");
    OpenFile file(path);
    // The change time a change gives differs from the first one.
    ::usleep(10'000);
    if (const std::string why_not = c.change(path); !why_not.empty()) {
      std::cout << "[  SKIPPED ] " << c.name << ": " << why_not << '\n';
      continue;
    }
    EXPECT_EQ(file.write({"mine\n"}).status, WriteStatus::Written);
    EXPECT_EQ(read_bytes(path), "mine\n");
    c.expect_kept(path);
  }
}

// A clock of whole seconds leaves another program's write of the same size in the same second
// with every field the save compares as it was: the bytes tell, after a load and after a save.
TEST(ChangeCheck, ASameSizeWriteInTheSameSecondIsSeenOnAClockOfWholeSeconds) {
  const MountedFileSystem ext4(FileSystemKind::Ext4WholeSeconds);
  if (!ext4.mounted()) {
    GTEST_SKIP() << ext4.why_not();
  }
  const std::string path = ext4.root() / "doc.txt";
  write_bytes(path, "old\n");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    OpenFile file(path);
    ASSERT_TRUE(write_capitals(path));
    EXPECT_EQ(file.write({"load\n"}).status, WriteStatus::Changed);
    EXPECT_EQ(file.write({"mine\n"}, true).status, WriteStatus::Written);
    ASSERT_TRUE(write_capitals(path));
    EXPECT_EQ(file.write({"save\n"}).status, WriteStatus::Changed);
    EXPECT_EQ(read_bytes(path), "MINE\n");
    EXPECT_EQ(file.write({"old\n"}, true).status, WriteStatus::Written);
  }
}

// overlayfs copies a file up to a new inode, with the same bytes, when it is opened for writing
// or given new metadata; the lower file's other link stays below. The bytes are the same: the
// save goes ahead, over the name, and the other link keeps its bytes.
TEST(ChangeCheck, AnOverlayFileCopiedUpWithItsBytesIsNoChange) {
  struct Case {
    std::string_view name;
    std::function<void(const std::string&)> copy_up;
  };
  const Case cases[] = {
      {"by a chmod", [](const std::string& path) { fs::permissions(path, fs::perms(0640)); }},
      {"by another program's open for writing",
       [](const std::string& path) { ::close(::open(path.c_str(), O_WRONLY | O_CLOEXEC)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MountedFileSystem overlay(FileSystemKind::Overlay, [](const fs::path& lower) {
      write_bytes(lower / "doc.txt", "old\n");
      fs::create_hard_link(lower / "doc.txt", lower / "other.txt");
    });
    if (!overlay.mounted()) {
      GTEST_SKIP() << overlay.why_not();
    }
    const std::string path = overlay.root() / "doc.txt";
    OpenFile file(path);
    const ino_t lower_inode = status_of(path).st_ino;
    c.copy_up(path);
    if (status_of(path).st_ino == lower_inode) {
      std::cout << "[  SKIPPED ] " << c.name << ": this overlay keeps the inode number\n";
      continue;
    }
    EXPECT_EQ(file.write({"mine\n"}).status, WriteStatus::Written);
    EXPECT_EQ(read_bytes(path), "mine\n");
    EXPECT_EQ(read_bytes(overlay.root() / "other.txt"), "old\n");
    EXPECT_EQ(read_bytes(overlay.lower() / "doc.txt"), "old\n");
  }
}

// Watches `folder` as another user would, and writes the file named `name` over in capitals
// each time a rename brings it there, then tells `done`.
void rewrite_on_every_rename(const std::string& folder, const std::string& name, int ready,
                             int done) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO) < 0 ||
      ::write(ready, "r", 1) != 1) {
    ::_exit(1);
  }
  const std::string path = folder + "/" + name;
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t got = ::read(watch, events, sizeof events);
    if (got <= 0) {
      ::_exit(1);
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && name == event->name) {
        if (!write_capitals(path) || ::write(done, "w", 1) != 1) {
          ::_exit(1);
        }
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

bool told_within_seconds(int fd, int seconds) {
  pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
  char byte = 0;
  return ::poll(&entry, 1, seconds * 1000) == 1 && ::read(fd, &byte, 1) == 1;
}

// A program woken by the save's rename (a formatter, a sync client) writes the file at once:
// the next save sees its write, on every file system at hand.
TEST(ChangeCheck, AWriteByAProgramWokenByTheSavesRenameIsSeenAtTheNextSave) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the watcher is another user, which only root can start";
  }
  const TempDir plain;
  const MountedFileSystem tmpfs(FileSystemKind::Tmpfs);
  const MountedFileSystem ext4(FileSystemKind::Ext4WholeSeconds);
  const MountedFileSystem overlay(FileSystemKind::Overlay);
  struct Place {
    std::string name;
    fs::path folder;
    const TempDir& base;
  };
  std::vector<Place> places{{"the temporary folder's file system", plain.path(), plain}};
  for (const MountedFileSystem* mounted : {&tmpfs, &ext4, &overlay}) {
    if (mounted->mounted()) {
      places.push_back({mounted->name(), mounted->root(), mounted->base()});
    } else {
      std::cout << "[  SKIPPED ] " << mounted->name() << ": " << mounted->why_not() << '\n';
    }
  }
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const std::string path = place.folder / "doc.txt";
    write_bytes(path, "old\n");
    hand_to_nobody(place.base.path());
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const BackgroundChild watcher({.unprivileged = true}, [&] {
      rewrite_on_every_rename(place.folder, "doc.txt", ready[1], done[1]);
    });
    ASSERT_TRUE(watcher.started());
    ASSERT_TRUE(told_within_seconds(ready[0], 10));
    OpenFile file(path);
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(round);
      const std::string mine = "mine " + std::to_string(round) + "\n";
      ASSERT_EQ(file.write({mine}, true).status, WriteStatus::Written);
      ASSERT_TRUE(told_within_seconds(done[0], 10));
      EXPECT_EQ(file.write({mine}).status, WriteStatus::Changed);
      EXPECT_EQ(read_bytes(path), "MINE " + std::to_string(round) + "\n");
    }
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) {
      ::close(fd);
    }
  }
}

}  // namespace
}  // namespace wrenix::file
