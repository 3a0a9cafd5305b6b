/*
 * Runs emergency_save on edited documents in throwaway folders and checks where the rescue lands,
 * its bytes, and that the rest of the folder stays as it was. The tests follow the choice of name:
 * first ".save" beside the file, then numbered names, shortened where the folder's limit demands
 * it, and last a "wrenix-" name in the home or temporary folder. Folder snapshots taken after the
 * set-up and again after the save show any stray change.
 */
#include "input/emergency_save.hpp"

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
#include "support/temp_dir.hpp"

namespace wrenix::input {
namespace {

using support::hand_to_nobody;
using support::read_bytes;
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
  // The path and the lines come from different places: the text is loaded from a scratch file, so
  // that it carries its CRLF break and missing final break, while `path` need not exist at all.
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
  // A dangling link: a check that follows links would take this name for free, and writing through
  // it would create "gone". The name counts as taken, which leaves ".save.3" as the first free
  // one.
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "doc.txt.save.2").c_str()), 0);
  const Snapshot before = snapshot(dir.path());

  const EmergencySave outcome = emergency_save(edited_document(file));
  ASSERT_EQ(outcome.path, dir / "doc.txt.save.3") << outcome.reason;
  EXPECT_EQ(read_bytes(outcome.path), "one\r\ntwo");
  struct stat status {};
  ASSERT_EQ(::stat(outcome.path.c_str(), &status), 0);
  // The mask also keeps the set-user-ID, set-group-ID and sticky bits, so the rescue must be
  // readable and writable by its owner and carry nothing else.
  EXPECT_EQ(status.st_mode & 07777, 0600U);
  Snapshot after = snapshot(dir.path());
  // With the rescue itself taken out, the two snapshots must match: the file, the older rescue,
  // the victim and both links are unchanged, and "gone" was not created.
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
  // The state comes from start_state here, not from edited_document, because the case depends on
  // what is kept when the file is opened through the link.
  document::EditorState state = document::start_state(
      dir / "link.txt", document::load_document(dir / "link.txt", diagnostics));
  state.lines.edit(0) += "!";
  state.modified = true;
  const EmergencySave outcome = emergency_save(state);
  // The expected folder is made canonical because the path of the temporary folder may itself lead
  // through links.
  EXPECT_EQ(outcome.path, (std::filesystem::canonical(dir / "real") / "doc.txt.save").string())
      << outcome.reason;
  EXPECT_EQ(read_bytes(dir / "real/doc.txt.save"), "one!\r\ntwo");
  EXPECT_FALSE(std::filesystem::exists(dir / "link.txt.save"));
}

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// 255 bytes, the most a name can be, with the cut for ".save" inside a two-byte character.
const std::string longest_name = "x" + repeated("é", 127);

// The stem gives up whole characters until the suffix fits into 255 bytes. ".save" leaves 250, and
// "x" with 124 two-byte characters takes 249, since one more would need 251. ".save.1" leaves 248,
// so the stem drops to 123 characters, 247 bytes: it is cut anew for each suffix.
TEST(EmergencySave, ANameTooLongForTheFolderIsShortenedAtACharacterBoundary) {
  struct Case {
    std::string_view name;
    std::vector<std::string> taken;
    std::string expected;
  };
  const Case cases[] = {
      {"the first name", {}, "x" + repeated("é", 124) + ".save"},
      {"a numbered name, shorter still",
       {"x" + repeated("é", 124) + ".save"},
       "x" + repeated("é", 123) + ".save.1"},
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
  // The files are written before the folder loses its write permission, since nothing could be
  // created in it afterwards. Mode 0555 still lets the folder be listed and entered.
  const auto read_only = [](const TempDir& dir) {
    std::filesystem::create_directory(dir / "ro");
    write_bytes((dir.path() / "ro" / longest_name).string(), "writable");
    write_bytes(dir / "ro/doc.txt", "writable");
    hand_to_nobody(dir.path());
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
  };
  // Takes ".save" and ".save.1" to ".save.999", 1000 names in all, after which the rescue is
  // expected to leave this folder although it is writable.
  const auto every_name_taken = [](const TempDir& dir) {
    write_bytes(dir / "doc.txt.save", "taken");
    for (int i = 1; i < 1000; ++i) {
      write_bytes(dir / ("doc.txt.save." + std::to_string(i)), "taken");
    }
    hand_to_nobody(dir.path());
  };
  // The long name is cut for the fallback too: "wrenix-", the dot, 16 characters and ".save" take
  // 29 bytes and leave 226, so "x" and 112 two-byte characters, 225 bytes, remain.
  const Case cases[] = {
      {"a folder that is gone", "gone/doc.txt",
       [](const TempDir& dir) { hand_to_nobody(dir.path()); }, "doc.txt."},
      {"a read-only folder", "ro/doc.txt", read_only, "doc.txt."},
      {"every name beside taken", "doc.txt", every_name_taken, "doc.txt."},
      {"a read-only folder and a 255-byte name", "ro/" + longest_name, read_only,
       "x" + repeated("é", 112) + "."},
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
    // Without this stop, npos + 1 would wrap to 0 and the whole reply would pass for the path.
    ASSERT_NE(newline, std::string::npos) << reply;
    const std::string folder = reply.substr(0, newline);
    const std::string path = reply.substr(newline + 1);
    // A home folder of "/" already ends in the separator, so the start becomes "/wrenix-" and not
    // "//wrenix-".
    const std::string start = folder + (folder.ends_with('/') ? "" : "/") + "wrenix-" + c.kept_as;
    EXPECT_TRUE(path.starts_with(start)) << path << " does not start with " << start;
    // The 16 characters between the start and ".save" are checked by number only, as their value
    // is not known beforehand.
    EXPECT_EQ(path.size(), start.size() + 16 + std::string_view(".save").size()) << path;
    EXPECT_TRUE(path.ends_with(".save")) << path;
    EXPECT_EQ(read_bytes(path), "one\r\ntwo");
    struct stat status {};
    // lstat looks at the name itself, so a link left there would not pass with the mode of its
    // target.
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    EXPECT_EQ(snapshot(dir.path()), before);
    // The rescue lies outside the test's folder and has to be removed by hand; the prefix keeps an
    // unexpected reply from deleting some other file.
    if (path.starts_with(folder + "/wrenix-")) {
      ::unlink(path.c_str());
    }
  }
}

}  // namespace
}  // namespace wrenix::input
