#include "input/emergency_save.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "document/load.hpp"

#include "input/file_contents.hpp"
#include "input/save.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::input {
namespace {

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

TEST(EmergencySave, SaysWhyWhenNoFileCanBeMade) {
  TempDir dir;
  const EmergencySave outcome = emergency_save(edited_document(dir / "no-such-dir/doc.txt"));
  EXPECT_EQ(outcome.path, "");
  EXPECT_EQ(emergency_save_message(outcome),
            "Unsaved edits could not be written: No such file or directory\n");
  EXPECT_TRUE(snapshot(dir.path()).empty());
}

TEST(EmergencySave, OnlyASuccessfulSaveClearsTheMark) {
  TempDir dir;
  document::EditorState failing = edited_document(dir / "no-such-dir/doc.txt");
  save_document(failing);
  EXPECT_TRUE(failing.modified);
  document::EditorState saving = edited_document(dir / "doc.txt");
  save_document(saving);
  EXPECT_FALSE(saving.modified);
}

}  // namespace
}  // namespace wrenix::input
