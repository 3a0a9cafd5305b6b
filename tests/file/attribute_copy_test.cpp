// What a file written anew takes over from the one it replaces: extended attributes (ACLs and
// capabilities among them), inode flags, the set-user-ID and set-group-ID bits, its owner;
// and where it cannot take them, the write in place instead, with the bytes written once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "file/file_descriptor.hpp"
#include "file/open_file.hpp"
#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/file_status.hpp"
#include "support/folder_snapshot.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::file {
namespace {

using support::hand_to_nobody;
using support::inode_of;
using support::read_bytes;
using support::run_in_child;
using support::TempDir;
using support::write_bytes;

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

TEST(AttributeCopy, ExtendedAttributesAclsAndCapabilitiesSurviveAnAtomicWrite) {
  const TempDir dir;
  const std::string path = dir / "doc.txt";
  write_bytes(path, "old\n");
  const std::string comment = "kept";
  if (::setxattr(path.c_str(), "user.comment", comment.data(), comment.size(), 0) != 0) {
    GTEST_SKIP() << "no user extended attributes on the file system of " << dir.path() << ": "
                 << std::strerror(errno);
  }
  const std::string acl = access_acl_giving_nobody_read_write();
  const bool has_acl =
      ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  // A file capability (what setcap gives), which the kernel takes away when the file is
  // written; only root may give one.
  const std::string capability = file_capability_net_bind_service();
  if (::setxattr(path.c_str(), "security.capability", capability.data(), capability.size(), 0) !=
      0) {
    GTEST_SKIP() << "no file capabilities here: " << std::strerror(errno);
  }
  const ino_t inode = inode_of(path);
  const std::string acl_before = attribute(path, "system.posix_acl_access");
  OpenFile file(path);
  EXPECT_EQ(file.write({"mine\n"}).status, WriteStatus::Written);
  EXPECT_NE(inode_of(path), inode) << "written in place";
  EXPECT_EQ(attribute(path, "user.comment"), comment);
  EXPECT_EQ(attribute(path, "security.capability"), capability);
  if (!has_acl) {
    GTEST_SKIP() << "no ACLs on the file system of " << dir.path();
  }
  EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl_before);
  EXPECT_NE(acl_before, "<none>");
}

int inode_flags(const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  int flags = -1;
  if (fd.get() >= 0 && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
    flags = -1;
  }
  return flags;
}

bool set_inode_flags(const std::string& path, int flags) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.get() >= 0 && ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

TEST(AttributeCopy, InodeFlagsSurviveAnAtomicWrite) {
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
    const std::string path = dir / "doc.txt";
    write_bytes(path, "old\n");
    const int before = inode_flags(path);
    if (before < 0 || !set_inode_flags(path, before | c.flag)) {
      GTEST_SKIP() << "the file system of " << dir.path() << " refuses chattr +" << c.name;
    }
    const ino_t inode = inode_of(path);
    OpenFile file(path);
    EXPECT_EQ(file.write({"mine\n"}).status, WriteStatus::Written);
    EXPECT_NE(inode_of(path), inode) << "written in place";
    EXPECT_EQ(inode_flags(path), before | c.flag);
  }
}

// The kernel clears the bits when their owner writes the file, and a second link makes the
// write go in place, where they have to be set again.
TEST(AttributeCopy, SetUserAndGroupIdBitsSurviveTheirOwnersWrite) {
  for (const bool second_link : {false, true}) {
    for (const mode_t bits : {mode_t{04755}, mode_t{02755}, mode_t{06750}}) {
      SCOPED_TRACE(testing::Message() << std::oct << bits << (second_link ? ", two links" : ""));
      const TempDir dir;
      const std::string path = dir / "tool.sh";
      write_bytes(path, "old\n");
      if (second_link) {
        ASSERT_EQ(::link(path.c_str(), (dir / "other.sh").c_str()), 0);
      }
      hand_to_nobody(dir.path());
      ASSERT_EQ(::chmod(path.c_str(), bits), 0);
      OpenFile file(path);
      const ino_t inode = inode_of(path);
      const std::string reply = run_in_child({.unprivileged = true}, [&file] {
        const WriteOutcome outcome = file.write({"mine\n"});
        return outcome.status == WriteStatus::Written ? "written" : outcome.error.message();
      });
      EXPECT_EQ(reply, "written");
      struct stat status {};
      ASSERT_EQ(::stat(path.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, bits);
      EXPECT_EQ(status.st_ino == inode, second_link);
      EXPECT_EQ(read_bytes(path), "mine\n");
    }
  }
}

// Any write takes a file's capabilities, root's too.
TEST(AttributeCopy, CapabilitiesSurviveAWriteInPlace) {
  const TempDir dir;
  const std::string path = dir / "tool";
  write_bytes(path, "old\n");
  ASSERT_EQ(::link(path.c_str(), (dir / "other").c_str()), 0);
  const std::string capability = file_capability_net_bind_service();
  if (::setxattr(path.c_str(), "security.capability", capability.data(), capability.size(), 0) !=
      0) {
    GTEST_SKIP() << "no file capabilities can be set here: " << std::strerror(errno);
  }
  const ino_t inode = inode_of(path);
  OpenFile file(path);
  EXPECT_EQ(file.write({"mine\n"}).status, WriteStatus::Written);
  EXPECT_EQ(inode_of(path), inode) << "not written in place";
  EXPECT_EQ(read_bytes(path), "mine\n");
  EXPECT_EQ(attribute(path, "security.capability"), capability);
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

TEST(AttributeCopy, AFileWhoseOwnerANewFileCannotTakeIsWrittenInPlaceAndOnlyOnce) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the file must belong to another user than the one who writes";
  }
  const TempDir dir;
  const std::string path = dir / "shared.txt";
  write_bytes(path, "old\n");
  hand_to_nobody(dir.path());
  // Root's, and writable by nobody's group: nobody may write it but not give a file to root.
  ASSERT_EQ(::chown(path.c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  const ino_t inode = inode_of(path);
  OpenFile file(path);
  const std::string text(std::size_t{4} << 20, 'x');
  const std::string reply = run_in_child({.unprivileged = true}, [&] {
    // A process that gave up root may not read its own /proc files until it says so.
    ::prctl(PR_SET_DUMPABLE, 1);
    const std::optional<std::uint64_t> before = bytes_written_by_this_process();
    const WriteOutcome outcome = file.write({text, "\n"});
    const std::optional<std::uint64_t> after = bytes_written_by_this_process();
    if (!before || !after) {
      return std::string("no count of the bytes written");
    }
    return (outcome.status == WriteStatus::Written ? std::string("written")
                                                   : outcome.error.message()) +
           " | " + std::to_string(*after - *before);
  });
  const std::size_t bar = reply.find(" | ");
  ASSERT_NE(bar, std::string::npos) << reply;
  EXPECT_EQ(reply.substr(0, bar), "written");
  EXPECT_LT(std::stoull(reply.substr(bar + 3)), text.size() * 3 / 2) << "written twice";
  EXPECT_EQ(inode_of(path), inode);
  EXPECT_EQ(read_bytes(path), text + "\n");
}

}  // namespace
}  // namespace wrenix::file
