// Writes by root raced by another user, who owns the folders on the way to the file and
// re-points, swaps and plants links in them while root reads and writes. Whatever the timing,
// nothing may be written or created outside the folder the file read is in.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "file/open_file.hpp"
#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/folder_snapshot.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::file {
namespace {

using support::Attacker;
using support::hand_to_nobody;
using support::read_bytes;
using support::snapshot;
using support::Snapshot;
using support::TempDir;
using support::write_bytes;
namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
constexpr gid_t no_group = 65534;

// Enough writes for the attacker's loop to land in every step of a write many times over.
constexpr int writes_under_attack = 400;

void become_nobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(no_group) != 0 || ::setuid(nobody) != 0) {
    ::_exit(2);
  }
}

// A world the attacker can reach: `share` is theirs, `rootonly` (0700) and its `shadow`
// (0600) are root's.
class SharedFolders : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "the attacker is another user, which only root can start";
    }
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::create_directory(share());
    fs::create_directory(dir_ / "rootonly");
    fs::permissions(dir_ / "rootonly", fs::perms::owner_all);
    write_bytes(dir_ / "rootonly/shadow", "root:secret\n");
    fs::permissions(dir_ / "rootonly/shadow", fs::perms::owner_read | fs::perms::owner_write);
    root_only_ = snapshot(dir_ / "rootonly");
  }

  std::string share() const { return dir_ / "share"; }
  std::string in_share(const std::string& name) const { return share() + "/" + name; }
  void give_share_to_the_attacker() const { hand_to_nobody(share()); }
  void expect_root_only_untouched() const { EXPECT_EQ(snapshot(dir_ / "rootonly"), root_only_); }

  TempDir dir_;
  Snapshot root_only_;
};

// Writes the file again and again under attack, each time with new bytes; returns the bytes
// of the last write that succeeded ("" when none did), failing on any outcome but a write, a
// refusal as elsewhere and a failure.
std::string write_repeatedly(OpenFile& file) {
  std::string last_written;
  for (int i = 0; i < writes_under_attack; ++i) {
    const std::string text = "write " + std::to_string(i) + "\n";
    const WriteOutcome outcome = file.write({text});
    if (outcome.status == WriteStatus::Written) {
      last_written = text;
    } else {
      EXPECT_TRUE(outcome.status == WriteStatus::Elsewhere || outcome.status == WriteStatus::Failed)
          << static_cast<int>(outcome.status);
    }
  }
  return last_written;
}

// The link re-pointed at root's file the moment the file it led to is opened for reading:
// the identity comes from that file, so the place must too.
TEST_F(SharedFolders, ALinkRePointedWhileTheFileIsReadIsNeverWritten) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(share());
    fs::create_directory(share());
    write_bytes(in_share("mine.txt"), "mine\n");
    fs::create_symlink("mine.txt", in_share("notes"));
    fs::create_symlink("../rootonly/shadow", in_share(".next"));
    give_share_to_the_attacker();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t attacker = ::fork();
    if (attacker == 0) {
      become_nobody();
      const int watch = ::inotify_init1(IN_CLOEXEC);
      const bool watching =
          watch >= 0 && ::inotify_add_watch(watch, in_share("mine.txt").c_str(), IN_OPEN) >= 0;
      const char told = watching ? 'y' : 'n';
      [[maybe_unused]] const ssize_t sent = ::write(ready[1], &told, 1);
      char event[sizeof(inotify_event) + NAME_MAX + 1];
      const bool opened = watching && ::read(watch, event, sizeof event) > 0;
      ::_exit(opened && ::rename(in_share(".next").c_str(), in_share("notes").c_str()) == 0 ? 0
                                                                                            : 1);
    }
    ::close(ready[1]);
    char told = 'n';
    ASSERT_EQ(::read(ready[0], &told, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(told, 'y') << "the attacker could not watch the file";
    OpenFile file(in_share("notes"));
    int status = 0;
    ASSERT_EQ(::waitpid(attacker, &status, 0), attacker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the link was not re-pointed";
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(file.write({"hers\n"}).status, WriteStatus::Elsewhere);
    }
    expect_root_only_untouched();
    EXPECT_EQ(read_bytes(in_share("mine.txt")), "mine\n");
  }
}

// Which of two names is the real folder now; the other is the link.
std::string real_folder(const std::string& a, const std::string& b) {
  return fs::is_symlink(a) ? b : a;
}

// The folder the file is in exchanged with a link to root's folder, again and again, while
// root writes: O_NOFOLLOW on the last component alone would let a write land in root's folder.
TEST_F(SharedFolders, AFolderExchangedWithALinkDuringWritesIsNeverWrittenThrough) {
  fs::create_directory(in_share("a"));
  write_bytes(in_share("a/job"), "old\n");
  fs::create_symlink("../rootonly", in_share("b"));
  give_share_to_the_attacker();
  ::chown(in_share("a/job").c_str(), 0, 0);  // root's file in her folder
  OpenFile file(in_share("a/job"));
  ASSERT_NE(file.disk().folder, nullptr);
  std::string last_written;
  {
    const std::string a = in_share("a");
    const std::string b = in_share("b");
    const Attacker attacker(
        [&a, &b] { ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE); });
    last_written = write_repeatedly(file);
  }
  expect_root_only_untouched();
  const std::string real = real_folder(in_share("a"), in_share("b"));
  EXPECT_EQ(snapshot(real), (Snapshot{{"job", last_written.empty() ? "old\n" : last_written}}));
}

// Where no folder could be found when the file was read, a write may create it only where the
// path as given reaches a folder without any link: never through a link planted since.
TEST_F(SharedFolders, APathThatLedNowhereWhenReadIsNeverWrittenThroughALinkPlantedSince) {
  OpenFile file(in_share("x/doc.txt"));
  ASSERT_EQ(file.status(), ReadStatus::Missing);
  ASSERT_EQ(file.disk().folder, nullptr);
  fs::create_symlink("../rootonly", in_share("x"));
  fs::create_directory(in_share("y"));
  give_share_to_the_attacker();
  const WriteOutcome outcome = file.write({"hers\n"});
  EXPECT_EQ(outcome.status, WriteStatus::Failed);
  EXPECT_EQ(outcome.error, std::errc::too_many_symbolic_link_levels);
  expect_root_only_untouched();

  std::string last_written;
  {
    const std::string x = in_share("x");
    const std::string y = in_share("y");
    const Attacker attacker(
        [&x, &y] { ::renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, y.c_str(), RENAME_EXCHANGE); });
    last_written = write_repeatedly(file);
  }
  expect_root_only_untouched();
  const Snapshot expected = last_written.empty() ? Snapshot{} : Snapshot{{"doc.txt", last_written}};
  EXPECT_EQ(snapshot(real_folder(in_share("x"), in_share("y"))), expected);
}

}  // namespace
}  // namespace wrenix::file
