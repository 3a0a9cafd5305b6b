/*
 * Exercises folders held open by HeldFolder, and the splitting and joining of paths. The folder
 * tests reach a folder with HeldFolder::walk, which refuses symbolic links, or with
 * HeldFolder::open, which follows them, and look at the error before they use the folder pointer.
 * Identity is judged against a file status or by asking whether a path still leads there; changes
 * made by name are judged by a snapshot of the whole temporary tree. split_path and joined are
 * checked as plain text.
 */
#include "file/held_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/file_status.hpp"
#include "support/folder_snapshot.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::file {
namespace {

using support::run_in_child;
using support::snapshot;
using support::Snapshot;
using support::status_of;
using support::TempDir;
using support::write_bytes;
namespace fs = std::filesystem;

// A walk reaches the folder a path names only where no component is a symbolic link, with
// openat2 and, where the kernel has none, one component at a time.
TEST(HeldFolderWalk, ReachesAFolderOnlyWithoutALinkOnTheWay) {
  struct Case {
    std::string_view name;
    std::string path;  // in the test's folder
    int error;         // 0: the folder at "real/inner" (or the one named) is reached
  };
  const Case cases[] = {
      {"a plain path", "real/inner", 0},
      {"empty and \".\" components", "real//./inner/", 0},
      {"a \"..\" component", "real/inner/../inner", 0},
      {"a link as the last component", "link-to-inner", ELOOP},
      {"a link in the middle", "link-to-real/inner", ELOOP},
      {"a file on the way", "real/file/inner", ENOTDIR},
      {"a file at the end", "real/file", ENOTDIR},
      {"a missing folder", "real/gone", ENOENT},
  };
  // One tree serves the whole table, since no case changes it.
  const TempDir dir;
  fs::create_directories(dir / "real/inner");
  write_bytes(dir / "real/file", "a file\n");
  fs::create_directory_symlink("real/inner", dir / "link-to-inner");
  fs::create_directory_symlink("real", dir / "link-to-real");
  // This status identifies the real folder, so a walk that ended somewhere else answers "another
  // folder" and fails, even though it gave no error.
  const struct stat inner = status_of(dir / "real/inner");
  for (const Case& c : cases) {
    for (const bool without_openat2 : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (without_openat2 ? ", without openat2" : ""));
      const std::string path = dir / c.path;
      // The setting without openat2 is given to the child alone. Only text comes back from there,
      // which is why the error is turned into its strerror message inside the child.
      const std::string reply = run_in_child({.without_openat2 = without_openat2}, [&] {
        const FolderReached reached = HeldFolder::walk(path);
        if (reached.error) {
          return std::string(std::strerror(reached.error.value()));
        }
        return std::string(reached.folder->is(inner) ? "reached" : "another folder");
      });
      // Both rounds must give the same answer: "link-to-real/inner" yields the ELOOP message with
      // openat2 and without it, while "real/inner/../inner" is reached, so ".." alone is no reason
      // to refuse.
      EXPECT_EQ(reply, c.error == 0 ? "reached" : std::strerror(c.error));
    }
  }
}

TEST(HeldFolderWalk, TheRootAndTheWorkingFolderAreReached) {
  for (const std::string path : {"/", "."}) {
    SCOPED_TRACE(path);
    const FolderReached reached = HeldFolder::walk(path);
    ASSERT_FALSE(reached.error) << reached.error.message();
    EXPECT_TRUE(reached.folder->is(status_of(path)));
    EXPECT_TRUE(reached.folder->reached_by(path));
  }
}

// Opened by its path, links followed, the folder is still the one it was when its path
// comes to lead elsewhere.
TEST(HeldFolder, StaysTheFolderItWasWhateverItsPathComesToLeadTo) {
  const TempDir dir;
  fs::create_directory(dir / "a");
  fs::create_directory_symlink("a", dir / "link");
  // walk would refuse this path with ELOOP, as its last component is a link; open goes through it
  // to "a".
  const FolderReached reached = HeldFolder::open(dir / "link");
  ASSERT_FALSE(reached.error) << reached.error.message();
  EXPECT_TRUE(reached.folder->reached_by(dir / "a"));
  EXPECT_EQ(reached.folder->path(), fs::canonical(dir / "a").string());
  // The rename keeps the same directory under a new name, and the new "a" is a different one.
  // path() has to answer "moved" afterwards, so it cannot be a string stored on opening.
  fs::rename(dir / "a", dir / "moved");
  fs::create_directory(dir / "a");
  EXPECT_FALSE(reached.folder->reached_by(dir / "a"));
  EXPECT_TRUE(reached.folder->reached_by(dir / "moved"));
  EXPECT_EQ(reached.folder->path(), fs::canonical(dir / "moved").string());
  EXPECT_EQ(HeldFolder::open(dir / "gone").error, std::errc::no_such_file_or_directory);
}

// Each name operation acts on the name in the folder, never through a link of that name.
TEST(HeldFolder, NameOperationsActOnTheNameItself) {
  const TempDir dir;
  fs::create_directory(dir / "victim");
  write_bytes(dir / "victim/secret", "secret\n");
  fs::create_symlink("victim/secret", dir / "link");
  const FolderReached reached = HeldFolder::walk(dir.path());
  ASSERT_FALSE(reached.error);
  const HeldFolder& folder = *reached.folder;
  struct stat status {};
  ASSERT_FALSE(folder.status_of("link", status));
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  // The flags do not include O_NOFOLLOW, so the refusal comes from open_file itself and a caller
  // need not ask for it.
  EXPECT_EQ(folder.open_file("link", O_RDONLY).error, std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(folder.status_of("gone", status), std::errc::no_such_file_or_directory);

  // The link moves, not the file behind it: its text "victim/secret" and the secret's bytes stay
  // as they were.
  ASSERT_FALSE(folder.rename("link", "renamed"));
  EXPECT_FALSE(folder.sync());
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"renamed", "-> victim/secret"},
                                            {"victim", "<dir>"},
                                            {"victim/secret", "secret\n"}}));
}

// In a folder others write in, a name may stand for another file by the time it is removed.
TEST(HeldFolder, RemovesANameOnlyWhileItIsStillTheFileItWas) {
  struct Case {
    std::string_view name;
    // Runs after the status of "mine" is taken and before the removal, where another program could
    // step in.
    std::function<void(const TempDir&)> meanwhile;
    Snapshot after;
  };
  const Case cases[] = {
      {"still the file", [](const TempDir&) {}, {}},
      {"replaced by another file",
       [](const TempDir& dir) {
         // The other file is made while "mine" still exists, so the two cannot share an inode
         // number. Writing straight into "mine" would have kept its inode and changed only the
         // bytes.
         write_bytes(dir / "theirs", "theirs\n");
         fs::rename(dir / "theirs", dir / "mine");
       },
       {{"mine", "theirs\n"}}},
      {"replaced by a link to it",
       [](const TempDir& dir) {
         // The link leads to the very file whose status was taken, so a check that followed links
         // would find a match and remove the link.
         fs::rename(dir / "mine", dir / "moved");
         fs::create_symlink("moved", dir / "mine");
       },
       {{"mine", "-> moved"}, {"moved", "mine\n"}}},
      {"gone", [](const TempDir& dir) { fs::remove(dir / "mine"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    write_bytes(dir / "mine", "mine\n");
    const FolderReached reached = HeldFolder::walk(dir.path());
    ASSERT_FALSE(reached.error);
    struct stat ours {};
    ASSERT_FALSE(reached.folder->status_of("mine", ours));
    c.meanwhile(dir);
    reached.folder->remove_if_still("mine", ours);
    EXPECT_EQ(snapshot(dir.path()), c.after);
  }
}

TEST(SplitPath, CutsAPathAtItsLastSlash) {
  struct Case {
    std::string path;
    std::string folder;
    std::string name;
  };
  // Without a slash the folder is ".", and a slash at the very front stays as the folder "/"
  // instead of leaving an empty one. A trailing slash gives an empty name: "a/" becomes "a" and
  // "".
  const Case cases[] = {
      {"doc.txt", ".", "doc.txt"},
      {"/doc.txt", "/", "doc.txt"},
      {"a/b/doc.txt", "a/b", "doc.txt"},
      {"/a/doc.txt", "/a", "doc.txt"},
      {"a/", "a", ""},
      {"", ".", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FolderAndName parts = split_path(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
  }
  // A slash is added only where the folder does not end in one, so "/" and "x" give "/x", not
  // "//x".
  EXPECT_EQ(joined("/", "x"), "/x");
  EXPECT_EQ(joined("/a", "x"), "/a/x");
  EXPECT_EQ(joined("a/", "x"), "a/x");
}

}  // namespace
}  // namespace wrenix::file
