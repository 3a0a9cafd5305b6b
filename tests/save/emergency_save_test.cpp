#include "save/emergency_save.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "document/load.hpp"
#include "document/start_state.hpp"

#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/folder_snapshot.hpp"
#include "support/repeat.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::save {
namespace {

using support::Attacker;
using support::hand_to_nobody;
using support::read_bytes;
using support::repeat;
using support::run_in_child;
using support::snapshot;
using support::Snapshot;
using support::write_bytes;

using support::TempDir;

// Lines as a CRLF file without a final line break holds them, edited, to be kept for `path`.
document::EditorState edited_document(const std::string& path) {
  const TempDir source;
  write_bytes(source / "crlf.txt", "one\r\ntwo");
  std::ostringstream diagnostics;
  document::EditorState state;
  state.file_path = path;
  state.lines = document::load_document(source / "crlf.txt", diagnostics).lines;
  state.modified = true;
  return state;
}

TEST(EmergencySave, WritesWhatASaveWouldBesideTheFileWithoutTouchingAnything) {
  TempDir dir;
  const std::string file = dir / "doc.txt";
  write_bytes(file, "the file on disk");
  write_bytes(dir / "doc.txt.save", "an older rescue");
  write_bytes(dir / "victim", "not to be written through a link");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "doc.txt.save.1").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "doc.txt.save.2").c_str()), 0);
  const Snapshot before = snapshot(dir.path());

  const EmergencySave outcome = emergency_save(edited_document(file));
  ASSERT_EQ(outcome.path, dir / "doc.txt.save.3") << outcome.reason;
  EXPECT_EQ(read_bytes(outcome.path), "one\r\ntwo");
  struct stat status {};
  ASSERT_EQ(::stat(outcome.path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600U);
  Snapshot after = snapshot(dir.path());
  after.erase("doc.txt.save.3");
  EXPECT_EQ(after, before);
  EXPECT_EQ(emergency_save_message(outcome),
            "Unsaved edits were written to " + outcome.path + "\n");
}

// The folder held since load is the one the file stands in, whatever link led to it; the
// message then names where that is.
TEST(EmergencySave, GoesBesideTheFileALinkLedTo) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  write_bytes(dir / "real/doc.txt", "one\r\ntwo");
  ASSERT_EQ(::symlink("real/doc.txt", (dir / "link.txt").c_str()), 0);
  std::ostringstream diagnostics;
  document::EditorState state = document::start_state(
      dir / "link.txt", document::load_document(dir / "link.txt", diagnostics));
  state.lines.edit(0) += "!";
  state.modified = true;
  const EmergencySave outcome = emergency_save(state);
  EXPECT_EQ(outcome.path, (std::filesystem::canonical(dir / "real") / "doc.txt.save").string())
      << outcome.reason;
  EXPECT_EQ(read_bytes(dir / "real/doc.txt.save"), "one!\r\ntwo");
  EXPECT_FALSE(std::filesystem::exists(dir / "link.txt.save"));
}

// 255 bytes, the most a name can be, with the cut for ".save" inside a two-byte character.
const std::string longest_name = "x" + repeat("é", 127);

TEST(EmergencySave, ANameTooLongForTheFolderIsShortenedAtACharacterBoundary) {
  struct Case {
    std::string_view name;
    std::vector<std::string> taken;
    std::string expected;
  };
  const Case cases[] = {
      {"the first name", {}, "x" + repeat("é", 124) + ".save"},
      {"a numbered name, shorter still",
       {"x" + repeat("é", 124) + ".save"},
       "x" + repeat("é", 123) + ".save.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_bytes(dir / longest_name, "the file on disk");
    for (const std::string& name : c.taken) {
      write_bytes(dir / name, "taken");
    }
    const EmergencySave outcome = emergency_save(edited_document(dir / longest_name));
    EXPECT_EQ(outcome.path, dir / c.expected) << outcome.reason;
    EXPECT_EQ(read_bytes(outcome.path), "one\r\ntwo");
  }
}

// Where the file's own folder takes no new file, the home folder of the password database
// does, or else the system's temporary folder. Run as another user where the tests run as
// root, whom no permission stops.
TEST(EmergencySave, WhereNothingCanBeMadeBesideTheFileItGoesHomeThenToTheTemporaryFolder) {
  struct Case {
    std::string_view name;
    std::string file;  // in the test's folder
    std::function<void(const TempDir&)> set_up;
    std::string kept_as;  // how the name begins, after "wrenix-"
  };
  const auto read_only = [](const TempDir& dir) {
    std::filesystem::create_directory(dir / "ro");
    write_bytes((dir.path() / "ro" / longest_name).string(), "writable");
    write_bytes(dir / "ro/doc.txt", "writable");
    hand_to_nobody(dir.path());
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
  };
  const auto every_name_taken = [](const TempDir& dir) {
    write_bytes(dir / "doc.txt.save", "taken");
    for (int i = 1; i < 1000; ++i) {
      write_bytes(dir / ("doc.txt.save." + std::to_string(i)), "taken");
    }
    hand_to_nobody(dir.path());
  };
  const Case cases[] = {
      {"a folder that is gone", "gone/doc.txt",
       [](const TempDir& dir) { hand_to_nobody(dir.path()); }, "doc.txt."},
      {"a read-only folder", "ro/doc.txt", read_only, "doc.txt."},
      {"every name beside taken", "doc.txt", every_name_taken, "doc.txt."},
      {"a read-only folder and a 255-byte name", "ro/" + longest_name, read_only,
       "x" + repeat("é", 112) + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.set_up(dir);
    const Snapshot before = snapshot(dir.path());
    // The child says which folder should take the file, then where it went.
    const std::string reply = run_in_child({.unprivileged = true}, [&] {
      const passwd* user = ::getpwuid(::getuid());
      const bool home_takes = user != nullptr && ::access(user->pw_dir, W_OK) == 0;
      const EmergencySave outcome = emergency_save(edited_document(dir / c.file));
      return (home_takes ? std::string(user->pw_dir) : std::string(P_tmpdir)) + "\n" + outcome.path;
    });
    const std::size_t newline = reply.find('\n');
    ASSERT_NE(newline, std::string::npos) << reply;
    const std::string folder = reply.substr(0, newline);
    const std::string path = reply.substr(newline + 1);
    const std::string start = folder + (folder.ends_with('/') ? "" : "/") + "wrenix-" + c.kept_as;
    EXPECT_TRUE(path.starts_with(start)) << path << " does not start with " << start;
    EXPECT_EQ(path.size(), start.size() + 16 + std::string_view(".save").size()) << path;
    EXPECT_TRUE(path.ends_with(".save")) << path;
    EXPECT_EQ(read_bytes(path), "one\r\ntwo");
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    EXPECT_EQ(snapshot(dir.path()), before);
    if (path.starts_with(folder + "/wrenix-")) {
      ::unlink(path.c_str());
    }
  }
}

// Another user's folder, `share`, beside root's own `rootonly` (0700) holding `shadow` (0600),
// where root edits "share/dir/doc.txt" in a folder "dir" that does not exist yet.
class EmergencySaveUnderAttack : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "the attacker is another user, which only root can start";
    }
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    std::filesystem::create_directory(dir_ / "share");
    hand_to_nobody(dir_ / "share");
    std::filesystem::create_directory(dir_ / "rootonly");
    ASSERT_EQ(::chmod((dir_ / "rootonly").c_str(), 0700), 0);
    write_bytes(dir_ / "rootonly/shadow", "root:secret\n");
    ASSERT_EQ(::chmod((dir_ / "rootonly/shadow").c_str(), 0600), 0);
    root_only_ = snapshot(dir_ / "rootonly");
  }

  std::string in_share(const std::string& name) const { return dir_ / ("share/" + name); }

  // The state the editor starts in on the file, edited.
  document::EditorState loaded_and_edited() const {
    std::ostringstream diagnostics;
    document::EditorState state = document::load_state(in_share("dir/doc.txt"), diagnostics);
    state.lines = edited_document(state.file_path).lines;
    state.modified = true;
    return state;
  }

  // The emergency file written, checked to be nowhere in root's folder; one outside the
  // test's folder is removed.
  void expect_kept_outside_root_only(const EmergencySave& outcome) const {
    ASSERT_FALSE(outcome.path.empty()) << outcome.reason;
    EXPECT_FALSE(outcome.path.find("rootonly") != std::string::npos) << outcome.path;
    if (!outcome.path.starts_with(dir_.path().string())) {
      EXPECT_EQ(read_bytes(outcome.path), "one\r\ntwo");
      ::unlink(outcome.path.c_str());
    }
    EXPECT_EQ(snapshot(dir_ / "rootonly"), root_only_);
  }

  TempDir dir_;
  Snapshot root_only_;
};

TEST_F(EmergencySaveUnderAttack, AMissingFolderThatBecameALinkSendsTheFileElsewhere) {
  const document::EditorState state = loaded_and_edited();
  ASSERT_EQ(state.disk.folder, nullptr);
  const std::string planted = run_in_child({.unprivileged = true}, [this] {
    return ::symlink("../rootonly", in_share("dir").c_str()) == 0 ? "planted" : "";
  });
  ASSERT_EQ(planted, "planted");
  const EmergencySave outcome = emergency_save(state);
  expect_kept_outside_root_only(outcome);
  EXPECT_FALSE(outcome.path.starts_with(in_share(""))) << outcome.path;
}

// The folder turned, over and over, from missing into her own folder holding a file of hers,
// into missing, into a link to root's folder, while root loads the file and keeps its edits.
TEST_F(EmergencySaveUnderAttack, AFolderFlippingIntoALinkWhileTheFileLoadsNeverLeadsThere) {
  constexpr int rounds = 400;
  std::filesystem::create_directory(in_share("real"));
  write_bytes(in_share("real/doc.txt"), "hers\n");
  hand_to_nobody(in_share("real"));
  const std::string real = in_share("real");
  const std::string folder = in_share("dir");
  const Attacker attacker([&real, &folder] {
    ::rename(real.c_str(), folder.c_str());
    ::rename(folder.c_str(), real.c_str());
    ::symlink("../rootonly", folder.c_str());
    ::unlink(folder.c_str());
  });
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    expect_kept_outside_root_only(emergency_save(loaded_and_edited()));
  }
}

}  // namespace
}  // namespace wrenix::save
