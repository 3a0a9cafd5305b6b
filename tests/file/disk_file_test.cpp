#include "file/disk_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "file/open_file.hpp"
#include "file/read_file.hpp"
#include "support/file_bytes.hpp"
#include "support/folder_snapshot.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::file {
namespace {

using support::TempDir;
using support::write_bytes;
namespace fs = std::filesystem;

// Where a path leads, links followed, as far as the folder that would hold a missing file.
TEST(ResolvePath, FollowsLinksAsFarAsTheFolderOfAMissingFile) {
  struct Case {
    std::string_view name;
    std::string path;      // in the test's folder
    std::string resolved;  // in the test's folder; empty when it fails
    int error;
  };
  const Case cases[] = {
      {"a file", "real/doc.txt", "real/doc.txt", 0},
      {"through a link to its folder", "link/doc.txt", "real/doc.txt", 0},
      {"a link to it", "doc-link", "real/doc.txt", 0},
      {"a \"..\" after a link", "link/../real/doc.txt", "real/doc.txt", 0},
      {"a missing file", "real/new.txt", "real/new.txt", 0},
      {"a link to a missing file", "dangling", "real/new.txt", 0},
      {"a missing folder", "gone/new.txt", "", ENOENT},
      {"a link loop", "loop", "", ELOOP},
      {"\"..\" as the missing name", "gone/..", "", ENOENT},
  };
  const TempDir dir;
  fs::create_directory(dir / "real");
  write_bytes(dir / "real/doc.txt", "doc\n");
  fs::create_directory_symlink("real", dir / "link");
  fs::create_symlink("real/doc.txt", dir / "doc-link");
  fs::create_symlink("real/new.txt", dir / "dangling");
  fs::create_symlink("loop", dir / "loop");
  const std::string base = fs::canonical(dir.path()).string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResolvedPath resolved = resolve_path(dir / c.path);
    EXPECT_EQ(resolved.path, c.resolved.empty() ? "" : base + "/" + c.resolved);
    EXPECT_EQ(resolved.error.value(), c.error) << resolved.error.message();
  }
}

// The file read, with where it stands and the folder that holds it, taken from the one open
// descriptor it was read through.
TEST(ReadFile, ReadsARegularFileOnlyAndHoldsItsFolder) {
  struct Case {
    std::string_view name;
    std::string path;
    ReadStatus status;
    int error;
    std::string resolved;  // in the test's folder; empty when none is held
  };
  const Case cases[] = {
      {"a file", "real/doc.txt", ReadStatus::Read, 0, "real/doc.txt"},
      {"a link to a file", "link/doc.txt", ReadStatus::Read, 0, "real/doc.txt"},
      {"a missing file", "real/new.txt", ReadStatus::Missing, ENOENT, "real/new.txt"},
      {"a missing folder", "gone/new.txt", ReadStatus::Missing, ENOENT, ""},
      {"a folder", "real", ReadStatus::Unreadable, EISDIR, ""},
      {"a FIFO nobody writes", "real/fifo", ReadStatus::Unreadable, EINVAL, ""},
      {"a file where a folder should be", "real/doc.txt/x", ReadStatus::Unreadable, ENOTDIR, ""},
  };
  const TempDir dir;
  fs::create_directory(dir / "real");
  write_bytes(dir / "real/doc.txt", "doc\n");
  ASSERT_EQ(::mkfifo((dir / "real/fifo").c_str(), 0600), 0);
  fs::create_directory_symlink("real", dir / "link");
  const std::string base = fs::canonical(dir.path()).string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenFile file(dir / c.path);
    EXPECT_EQ(file.status(), c.status);
    EXPECT_EQ(file.loaded(), c.status == ReadStatus::Read ? "doc\n" : "");
    EXPECT_EQ(file.disk().resolved_path, c.resolved.empty() ? "" : base + "/" + c.resolved);
    EXPECT_EQ(file.disk().folder != nullptr, !c.resolved.empty());
    EXPECT_EQ(file.disk().identity.has_value(), c.status == ReadStatus::Read);
    EXPECT_EQ(file.disk().holds_loaded_text, c.status == ReadStatus::Read);
    if (file.disk().folder != nullptr) {
      EXPECT_TRUE(file.disk().folder->reached_by(base + "/real"));
    }
  }
}

// A file that is read changes its identity with anything that changes its bytes or replaces
// it, and keeps it otherwise.
TEST(FileIdentity, ChangesWithTheBytesOrTheFileAndOnlyThen) {
  struct Case {
    std::string_view name;
    std::function<void(const std::string&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"read again", [](const std::string&) {}, false},
      {"renamed away and back",
       [](const std::string& path) {
         fs::rename(path, path + ".moved");
         fs::rename(path + ".moved", path);
       },
       true},  // the change time moves with a rename
      {"rewritten with the same bytes", [](const std::string& path) { write_bytes(path, "doc\n"); },
       true},
      {"replaced by a copy",
       [](const std::string& path) {
         fs::copy_file(path, path + ".copy");
         fs::rename(path + ".copy", path);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir / "doc.txt";
    write_bytes(path, "doc\n");
    const OpenFile before(path);
    // The times a change would give differ from the first ones.
    ::usleep(10'000);
    c.change(path);
    const OpenFile after(path);
    ASSERT_TRUE(before.disk().identity && after.disk().identity);
    EXPECT_EQ(*before.disk().identity != *after.disk().identity, c.changed);
  }
}

}  // namespace
}  // namespace wrenix::file
