#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"

namespace wrenix::e2e {
namespace {

// The whole trimmed row must equal the text, so a longer message that merely contains it does not
// count. Gives false once the default timeout has passed.
bool minibuffer_reads(PtySession& session, std::string_view text) {
  return session.wait_until(
      [&](const VirtualScreen& screen) { return trimmed_row(screen, minibuffer_row) == text; });
}

// Returns as soon as the keys are sent; callers must wait for a message before they look at the
// disk.
void save(PtySession& session) {
  session.send(keys::ctrl_x);
  session.send(keys::ctrl_s);
}

// A new file takes what is typed; a file another program wrote meanwhile is overwritten only
// by the second save, which the first one's message asks for.
TEST(EditorSaving, ANewFileIsTypedIntoAndAChangeByAnotherProgramIsNotLostUnasked) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "new.txt";
  EditorSession session(editor_options("new.txt", dir.path()));
  session.send("hi");
  session.send(keys::enter);
  session.send("yo");
  save(session);
  ASSERT_TRUE(minibuffer_reads(session, "File saved successfully!")) << session.describe();
  // No Enter followed "yo", yet the file ends in a newline: the save closes the last line.
  EXPECT_EQ(read_bytes(file), "hi\nyo\n");

  // 24 bytes in place of 6, so the size gives the change away as well as the times.
  dir.write("new.txt", "theirs, a little longer\n");
  session.send("!");
  save(session);
  ASSERT_TRUE(minibuffer_reads(
      session, "Not saved: the file changed on disk since it was read (save again to overwrite)"))
      << session.describe();
  EXPECT_EQ(read_bytes(file), "theirs, a little longer\n");
  save(session);
  // The row held the refusal until now, so this success message cannot be the one left from the
  // first save.
  ASSERT_TRUE(minibuffer_reads(session, "File saved successfully!")) << session.describe();
  EXPECT_EQ(read_bytes(file), "hi\nyo!\n");
  session.send(keys::esc);
  ASSERT_TRUE(session.wait_exit()) << session.describe();
}

// Enter in an empty document first gives it a line, then splits that line: two lines.
TEST(EditorSaving, EnterInAnEmptyDocumentGivesItTwoLines) {
  TempDir dir;
  const std::filesystem::path file = dir.write("empty.txt", "");
  EditorSession session(editor_options("empty.txt", dir.path()));
  session.send(keys::enter);
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
    return pane_interior(screen, 1) == "   1" && pane_interior(screen, 2) == "   2" &&
           pane_interior(screen, 3).empty() && screen.cursor().row == 2;
  })) << session.describe();
  save(session);
  ASSERT_TRUE(minibuffer_reads(session, "File saved successfully!")) << session.describe();
  EXPECT_EQ(read_bytes(file), "\n\n");
  session.send(keys::esc);
  ASSERT_TRUE(session.wait_exit()) << session.describe();
}

// A rewrite of the same size with the old times put back (`touch -r`) is still another
// program's change; a folder replaced after the load is no longer where the file is, and no
// second save writes into it.
TEST(EditorSaving, AChangeBehindTheOldTimesIsSeenAndAReplacedFolderIsNeverWritten) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  const std::filesystem::path file = dir.write("sub/doc.txt", "old\n");
  EditorSession session(editor_options("sub/doc.txt", dir.path()));
  // The times must be taken before the rewrite below, which replaces them.
  struct stat old {};
  ASSERT_EQ(::stat(file.c_str(), &old), 0);
  dir.write("sub/doc.txt", "OLD\n");
  // utimensat takes the access time first, then the modification time. It cannot put back the
  // inode's change time, which moves on with the call.
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  session.send("x");
  save(session);
  ASSERT_TRUE(minibuffer_reads(
      session, "Not saved: the file changed on disk since it was read (save again to overwrite)"))
      << session.describe();
  EXPECT_EQ(read_bytes(file), "OLD\n");
  save(session);
  ASSERT_TRUE(minibuffer_reads(session, "File saved successfully!")) << session.describe();
  // The editor still held the text it had loaded, "old", so the forced save puts that with the
  // typed x over "OLD".
  EXPECT_EQ(read_bytes(file), "xold\n");

  // The open file moves along with its folder, and an empty folder takes over the old path.
  std::filesystem::rename(dir.path() / "sub", dir.path() / "moved");
  std::filesystem::create_directory(dir.path() / "sub");
  // Two rounds, because after a file's own change the second save goes through; here it must be
  // refused like the first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    session.send("y");
    save(session);
    ASSERT_TRUE(
        minibuffer_reads(session, "Not saved: sub/doc.txt is no longer the file that was opened"))
        << session.describe();
  }
  // An empty folder also rules out a temporary file left behind by the refused saves.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "sub"));
  EXPECT_EQ(read_bytes(dir.path() / "moved/doc.txt"), "xold\n");
  session.send(keys::esc);
  ASSERT_TRUE(session.wait_exit()) << session.describe();
}

// The user's own chmod, a new hard link and the same bytes written again change no byte of
// the file: the save goes ahead at once, and keeps the new permission bits.
TEST(EditorSaving, AChangeOfMetadataAloneLetsTheSaveGoAhead) {
  TempDir dir;
  const std::filesystem::path file = dir.write("doc.txt", "old\n");
  EditorSession session(editor_options("doc.txt", dir.path()));
  std::filesystem::permissions(file, std::filesystem::perms(0640));
  std::filesystem::create_hard_link(file, dir.path() / "link.txt");
  dir.write("doc.txt", "old\n");
  session.send("x");
  save(session);
  ASSERT_TRUE(minibuffer_reads(session, "File saved successfully!")) << session.describe();
  EXPECT_EQ(read_bytes(file), "xold\n");
  EXPECT_EQ(read_bytes(dir.path() / "link.txt"), "xold\n");
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
  session.send(keys::esc);
  ASSERT_TRUE(session.wait_exit()) << session.describe();
}

// Empty when the file cannot be opened or its file system does not support the request.
std::optional<int> inode_flags(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return read ? std::optional<int>(flags) : std::nullopt;
}

// The request sets the whole set of flags, not single ones, so callers must pass the flags to be
// kept along with the new ones. A read-only descriptor is enough: the right to do this comes from
// owning the file.
bool set_inode_flags(const std::filesystem::path& file, int flags) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return set;
}

// The inode flags of a file (chattr's nodump and noatime here) survive a save that replaces
// it with a new file.
TEST(EditorSaving, ASaveKeepsTheFilesInodeFlags) {
  TempDir dir;
  const std::filesystem::path file = dir.write("doc.txt", "old\n");
  const std::optional<int> before = inode_flags(file);
  const int kept = FS_NODUMP_FL | FS_NOATIME_FL;
  // Not every file system has these flags, so their absence skips the test instead of failing it.
  if (!before || !set_inode_flags(file, *before | kept)) {
    GTEST_SKIP() << "this file system takes no chattr +d +A";
  }
  struct stat old {};
  ASSERT_EQ(::stat(file.c_str(), &old), 0);
  EditorSession session(editor_options("doc.txt", dir.path()));
  session.send("x");
  save(session);
  ASSERT_TRUE(minibuffer_reads(session, "File saved successfully!")) << session.describe();
  EXPECT_EQ(read_bytes(file), "xold\n");
  struct stat now {};
  ASSERT_EQ(::stat(file.c_str(), &now), 0);
  // A file written in place would keep its flags anyway; only a new inode shows that the save
  // carried them over.
  EXPECT_NE(now.st_ino, old.st_ino) << "written in place, not replaced";
  const std::optional<int> after = inode_flags(file);
  ASSERT_TRUE(after);
  // Only the two flags set above are compared, as the file system may manage others itself.
  EXPECT_EQ(*after & kept, kept);
  session.send(keys::esc);
  ASSERT_TRUE(session.wait_exit()) << session.describe();
}

// A private file deleted or renamed away while it is open comes back as private as it was,
// not with the umask's bits.
TEST(EditorSaving, AFileDeletedWhileOpenIsCreatedAgainAsPrivateAsItWas) {
  TempDir dir;
  const std::filesystem::path file = dir.write("private.txt", "old\n");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EditorSession session(editor_options("private.txt", dir.path()));
  std::filesystem::rename(file, dir.path() / "moved.txt");
  session.send("x");
  save(session);
  ASSERT_TRUE(minibuffer_reads(session, "File saved successfully!")) << session.describe();
  EXPECT_EQ(read_bytes(file), "xold\n");
  struct stat created {};
  ASSERT_EQ(::stat(file.c_str(), &created), 0);
  EXPECT_EQ(created.st_mode & 07777, 0600u);
  session.send(keys::esc);
  ASSERT_TRUE(session.wait_exit()) << session.describe();
}

// A save beyond the file-size limit fails and says why; the signal the kernel sends for it
// would otherwise end the run with the edits.
TEST(EditorSaving, ASaveBeyondTheFileSizeLimitFailsAndTheRunGoesOn) {
  TempDir dir;
  const std::string old_text(5000, 'o');
  const std::filesystem::path file = dir.write("doc.txt", old_text);
  EditorSession session(editor_options("doc.txt", dir.path()));
  const rlimit limit{.rlim_cur = 1000, .rlim_max = 1000};
  ASSERT_EQ(::prlimit(session.pid(), RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
  session.send("x");
  save(session);
  ASSERT_TRUE(minibuffer_reads(session, "Failed to save file: File too large"))
      << session.describe();
  EXPECT_EQ(read_bytes(file), old_text);
  session.send(keys::esc);
  const std::optional<ExitStatus> status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 0) << describe(*status);
}

// A file bind-mounted over another (/etc/hosts in a container) cannot be renamed over: it is
// written in place.
TEST(EditorSaving, ABindMountedFileIsSaved) {
  TempDir dir;
  const std::filesystem::path source = dir.write("source.txt", "old\n");
  const std::filesystem::path file = dir.write("hosts", "under the mount\n");
  if (::mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount can be made here: " << std::strerror(errno);
  }
  EditorSession session(editor_options("hosts", dir.path()));
  session.send("x");
  save(session);
  const bool saved = minibuffer_reads(session, "File saved successfully!");
  const std::string bytes = read_bytes(file);
  ::umount2(file.c_str(), MNT_DETACH);
  EXPECT_TRUE(saved) << session.describe();
  EXPECT_EQ(bytes, "xold\n");
  EXPECT_EQ(read_bytes(source), "xold\n");
  session.send(keys::esc);
  ASSERT_TRUE(session.wait_exit()) << session.describe();
}

}  // namespace
}  // namespace wrenix::e2e
