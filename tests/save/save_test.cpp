/*
 * Checks what a save puts on disk and what it leaves in the editor state, using real files in
 * temporary directories. A typical case prepares a file, loads it with state_of_file, edits its
 * lines, calls save_document and then compares the minibuffer message, the file's bytes and a
 * snapshot of the directory, which shows anything left beside the file. A second hard link makes
 * the save write in place, and the inode number tells the two ways apart. The table of failing
 * saves goes through save_in_child, so that dropped privileges and a size limit touch the child
 * alone.
 */
#include "save/save.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/editing.hpp"
#include "document/movement.hpp"
#include "save/save_in_child.hpp"
#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/folder_snapshot.hpp"
#include "support/loaded_document.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::save {
namespace {

using support::ChildSettings;
using support::hand_to_nobody;
using support::read_bytes;
using support::snapshot;
using support::Snapshot;
using support::write_bytes;

using support::state_of_file;
using support::TempDir;

namespace fs = std::filesystem;
using document::EditorState;
using document::LoadOutcome;
using document::Mode;

constexpr std::string_view saved = "File saved successfully!";

// The file at `path` as loaded, then edited to hold `lines`, each ending with LF.
EditorState document_at(const std::string& path, std::vector<std::string> lines) {
  EditorState state = state_of_file(path);
  // Only the lines are replaced. The path and the load outcome stay as the load left them, so a
  // path that could not be read is still refused by the save.
  state.lines = document::Lines(std::move(lines));
  return state;
}

// Each test gets a fresh directory, since gtest builds a new fixture for it, but the cases of one
// table share that directory. Tables whose cases need a clean one make a local TempDir instead.
class Save : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_ / name; }

  TempDir dir_;
};

TEST_F(Save, AnUneditedFileIsWrittenBackByteForByte) {
  struct Case {
    std::string_view name;
    std::string bytes;
  };
  // The carriage-return cases are the delicate ones. A CR counts as part of a break only directly
  // before an LF, so "a\nb\r" must come back with its last CR as text, and both CRs of "a\r\r\n"
  // must survive however the line is divided into text and terminator.
  const Case cases[] = {
      {"LF with a final break", "one\ntwo\n"},
      {"LF without a final break", "one\ntwo"},
      {"CRLF with a final break", "one\r\ntwo\r\n"},
      {"CRLF without a final break", "one\r\ntwo"},
      {"mixed LF and CRLF", "a\r\nb\nc\r\n"},
      {"an LF line, then an empty CRLF one", "\n\r\n"},
      {"a CR at the end of a line in an LF file", "a\r\r\nb\nc\n"},
      {"a lone CR at the end of the file", "a\nb\r"},
      {"empty lines", "\n\n"},
      {"empty file", ""},
      {"one line, no break", "one"},
      {"stray carriage returns", "a\rb\r\r\nc\r"},
      {"CRLF with a byte-order mark", "\xef\xbb\xbf\xc3\xa9t\xc3\xa9\r\nx\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("doc.txt");
    write_bytes(file, c.bytes);
    EditorState state = state_of_file(file);
    save_document(state);
    EXPECT_EQ(state.minibuffer, saved);
    EXPECT_TRUE(read_bytes(file) == c.bytes)
        << "written: " << testing::PrintToString(read_bytes(file));
    // One entry means that no temporary or backup file stayed beside the document.
    EXPECT_EQ(snapshot(dir_.path()).size(), 1u);
  }
}

// Lines of many lengths, CRLF among them, over tens of megabytes: a stretch of the file
// written from the wrong place, twice or not at all shows in its bytes.
std::string long_text() {
  std::string text;
  for (std::size_t i = 0; text.size() < (std::size_t{34} << 20); ++i) {
    text += std::to_string(i);
    text.append(i % 113, static_cast<char>('a' + i % 26));
    text += i % 7 == 0 ? "\r\n" : "\n";
  }
  return text;
}

std::size_t start_of_line(const std::string& text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < line; ++i) {
    start = text.find('\n', start) + 1;
  }
  return start;
}

// An edit that changes a line's length moves every line after it to another place in the
// file than it has in the loaded text.
TEST_F(Save, ALargeFileIsWrittenWholeWhereverAnEditMovedItsLines) {
  const std::string text = long_text();
  struct Case {
    std::string_view name;
    std::size_t line;          // the line edited, counted in thousandths of the document
    std::string_view added;    // put in front of it; empty: its first byte taken away
    bool second_link = false;  // so that the file is rewritten in place
  };
  const Case cases[] = {
      {"a byte added to the first line", 0, "x"},
      {"a byte taken from a line in the middle", 500, ""},
      {"a few bytes added near the end", 990, "four"},
      {"a byte added, written in place", 500, "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string file = dir / "doc.txt";
    write_bytes(file, text);
    if (c.second_link) {
      fs::create_hard_link(file, dir / "other.txt");
    }
    EditorState state = state_of_file(file);
    // Multiplied before dividing, as c.line / 1000 alone would be 0 for each case. The line found
    // starts with a digit of its number, so the case that takes away its first byte cannot hit a
    // terminator, and the same edit can be made on the plain string at start_of_line.
    const std::size_t line = state.lines.size() * c.line / 1000;
    std::string expected = text;
    if (c.added.empty()) {
      state.lines.edit(line).erase(0, 1);
      expected.erase(start_of_line(text, line), 1);
    } else {
      state.lines.edit(line).insert(0, c.added);
      expected.insert(start_of_line(text, line), c.added);
    }
    save_document(state);
    EXPECT_EQ(state.minibuffer, saved);
    // Compared inside EXPECT_TRUE so that a failure prints one sentence and not two texts of 34
    // MiB.
    EXPECT_TRUE(read_bytes(file) == expected) << "the saved file differs";
    // Both names must show the new text. Replacing the file under one name would leave the old
    // bytes under the other.
    if (c.second_link) {
      EXPECT_TRUE(read_bytes(dir / "other.txt") == expected) << "the other link differs";
    }
  }
}

// Lines in each form the document keeps them in: views into the loaded text, in runs and
// cut off from their neighbours, lines of their own (edited or inserted), one long line among
// them, the last one without a terminator. Each document is saved atomically and in place; the
// in-place write cuts the file off after the size the lines report.
TEST_F(Save, LinesInEveryFormAreWrittenByteExactAtomicallyAndInPlace) {
  const std::string long_line(std::size_t{3} << 20, 'x');
  // The line numbers used by the edits below: 0 is "a" with CRLF, 1 the 3 MiB line with LF, 2 is
  // "b" with LF, 3 is "c" with CRLF, and 4 is "last" without a terminator.
  const std::string text = "a\r\n" + long_line + "\nb\nc\r\nlast";
  struct Case {
    std::string_view name;
    std::function<void(document::Lines&)> edit;
    std::string expected;
  };
  const auto no_edit = [](document::Lines&) {};
  const Case cases[] = {
      {"as loaded", no_edit, text},
      {"a line edited between views",
       [](document::Lines& lines) { lines.edit(2).insert(0, "edited "); },
       "a\r\n" + long_line + "\nedited b\nc\r\nlast"},
      {"the long line edited", [](document::Lines& lines) { lines.edit(1).insert(1, "y"); },
       "a\r\nx" + std::string("y") + long_line.substr(1) + "\nb\nc\r\nlast"},
      {"a line inserted, CRLF",
       [](document::Lines& lines) { lines.insert(1, "new", document::LineTerminator::CrLf); },
       "a\r\nnew\r\n" + long_line + "\nb\nc\r\nlast"},
      {"a line erased", [](document::Lines& lines) { lines.erase(2); },
       "a\r\n" + long_line + "\nc\r\nlast"},
      {"an edited line erased, room kept for more lines",
       [](document::Lines& lines) {
         // The line is given a text of its own before it goes, so "gone" turning up in the file
         // would mean that erased text was still written.
         lines.edit(2) = "gone";
         lines.erase(2);
         lines.reserve(3);
       },
       "a\r\n" + long_line + "\nc\r\nlast"},
      {"a terminator changed",
       [](document::Lines& lines) { lines.set_terminator(1, document::LineTerminator::CrLf); },
       "a\r\n" + long_line + "\r\nb\nc\r\nlast"},
      {"the unterminated last line erased", [](document::Lines& lines) { lines.erase(4); },
       "a\r\n" + long_line + "\nb\nc"},
      {"a line after the unterminated last one",
       [](document::Lines& lines) { lines.insert(5, "after", document::LineTerminator::Lf); },
       text + "\r\nafter"},
      {"every line edited",
       [](document::Lines& lines) {
         // Asking for a line to edit without changing it must keep its bytes and its terminator,
         // the missing one of the last line included.
         for (std::size_t i = 0; i < lines.size(); ++i) {
           lines.edit(i);
         }
       },
       text},
      {"the long line passed over, in pieces of the loaded text",
       [](document::Lines& lines) { EXPECT_GT(lines.char_count(1), 0U); }, text},
      {"the long line typed into, a piece of its own among borrowed ones",
       [](document::Lines& lines) { lines.insert_text(1, 5, "\u00e9", 1); },
       "a\r\n" + long_line.substr(0, 5) + "\u00e9" + long_line.substr(5) + "\nb\nc\r\nlast"},
      {"an edited long line cut into pieces of its own",
       [](document::Lines& lines) {
         // The insert gives "xyx..." with 3 MiB + 1 bytes. Erasing the character before offset 3
         // then takes the x at index 2, which leaves "xy" and 3 MiB - 2 more bytes.
         lines.edit(1).insert(1, "y");
         lines.erase_char_before(1, 3);
       },
       "a\r\nxy" + long_line.substr(2) + "\nb\nc\r\nlast"},
      {"a character erased from the long line",
       [](document::Lines& lines) { lines.erase_char_before(1, 1); },
       "a\r\n" + long_line.substr(1) + "\nb\nc\r\nlast"},
      {"the long line split into two long ones",
       [](document::Lines& lines) { lines.split(1, std::size_t{1} << 20); },
       "a\r\n" + long_line.substr(0, std::size_t{1} << 20) + "\n" +
           long_line.substr(std::size_t{1} << 20) + "\nb\nc\r\nlast"},
      {"the long line split before a short tail",
       [&long_line](document::Lines& lines) { lines.split(1, long_line.size() - 3); },
       "a\r\n" + long_line.substr(3) + "\nxxx\nb\nc\r\nlast"},
      {"two long halves joined again",
       [](document::Lines& lines) {
         lines.split(1, std::size_t{1} << 20);
         lines.join_with_next(1);
       },
       text},
      {"the long line joined with the short one below",
       [](document::Lines& lines) {
         EXPECT_GT(lines.char_count(1), 0U);
         lines.join_with_next(1);
       },
       "a\r\n" + long_line + "b\nc\r\nlast"},
      {"a short line joined with the long one below",
       [](document::Lines& lines) { lines.join_with_next(0); }, "a" + long_line + "\nb\nc\r\nlast"},
      {"the long line in pieces ending with a carriage return of its own",
       [&long_line](document::Lines& lines) { lines.insert_text(1, long_line.size(), "\r", 1); },
       "a\r\n" + long_line + "\r\r\nb\nc\r\nlast"},
      {"the long line in pieces erased",
       [](document::Lines& lines) {
         // Counted first so that the line is already in pieces, as the case's name says, when it
         // is erased.
         EXPECT_GT(lines.char_count(1), 0U);
         lines.erase(1);
       },
       "a\r\nb\nc\r\nlast"},
      {"the unterminated last line grown long and put in pieces, ending with a carriage return",
       [&long_line](document::Lines& lines) {
         // Offset 4 is the end of "last". The count is one more than the long line's length
         // because of the CR, which is text here: it must be written, and no LF may follow it.
         lines.insert_text(4, 4, long_line + "\r", long_line.size() + 1);
         EXPECT_GT(lines.char_count(4), 0U);
       },
       "a\r\n" + long_line + "\nb\nc\r\nlast" + long_line + "\r"},
      {"lines from no file",
       [&long_line](document::Lines& lines) {
         // With no loaded text to take breaks from, each line ends with LF, the empty last one
         // too, hence the two LFs at the end.
         lines = document::Lines({"one", long_line, ""});
       },
       "one\n" + long_line + "\n\n"},
  };
  for (const Case& c : cases) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (in_place ? ", in place" : ", atomically"));
      const TempDir dir;
      const std::string file = dir / "doc.txt";
      write_bytes(file, text);
      if (in_place) {
        fs::create_hard_link(file, dir / "other.txt");
      }
      struct stat before {};
      ASSERT_EQ(::stat(file.c_str(), &before), 0);
      EditorState state = state_of_file(file);
      c.edit(state.lines);
      EXPECT_EQ(state.lines.saved_size(), c.expected.size());
      save_document(state);
      EXPECT_EQ(state.minibuffer, saved);
      EXPECT_TRUE(read_bytes(file) == c.expected) << "the saved file differs";
      struct stat after {};
      ASSERT_EQ(::stat(file.c_str(), &after), 0);
      // A file written in place keeps its inode, while an atomic save puts a new file under the
      // old name. Without this check a save that chose the other way would still pass on its
      // bytes.
      EXPECT_EQ(after.st_ino == before.st_ino, in_place) << "not the way asked for";
      EXPECT_EQ(snapshot(dir.path()).size(), in_place ? 2U : 1U) << "something left beside it";
    }
  }
}

// Typing into a document without lines gives it one, and the save writes what was typed.
TEST_F(Save, NewAndEmptyFilesTakeWhatIsTyped) {
  struct Case {
    std::string_view name;
    std::function<std::string(const TempDir&)> prepare;  // returns the path to load
    std::string_view message;
    std::string written;  // the file's bytes after the save of an untouched document
  };
  const Case cases[] = {
      {"a missing file", [](const TempDir& dir) { return dir / "new.txt"; }, saved, ""},
      {"an empty file",
       [](const TempDir& dir) {
         write_bytes(dir / "empty.txt", "");
         return dir / "empty.txt";
       },
       saved, ""},
      {"an empty path", [](const TempDir&) { return std::string(); },
       "Failed to save file: No such file or directory", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string file = c.prepare(dir);
    EditorState untouched = state_of_file(file);
    ASSERT_TRUE(untouched.lines.empty());
    // Backspace and the arrows find no line to act on.
    document::delete_backward(untouched);
    // With no line present, the cursor moves must neither fail nor create one, or the save below
    // would write a line break.
    document::move_right(untouched);
    document::move_down(untouched, 8);
    EXPECT_TRUE(untouched.lines.empty());
    save_document(untouched);
    EXPECT_EQ(untouched.minibuffer, c.message);
    if (!file.empty()) {
      EXPECT_EQ(read_bytes(file), c.written);
    }

    // Loaded again after the first save, so the missing file now exists and is empty. The typed
    // lines each get an LF, the last one included. The empty path still fails to save, yet the
    // typing works as in the other cases.
    EditorState state = state_of_file(file);
    document::insert_char(state, U'a');
    document::insert_line_break(state);
    document::insert_char(state, U'b');
    EXPECT_EQ(state.lines, document::Lines({"a", "b"}));
    save_document(state);
    EXPECT_EQ(state.minibuffer, c.message);
    if (!file.empty()) {
      EXPECT_EQ(read_bytes(file), "a\nb\n");
    }
    EXPECT_EQ(snapshot(dir.path()).size(), file.empty() ? 0u : 1u);
  }
}

// The positions are nonzero and lie inside the document, so a save that reset or clamped them
// would show. The minibuffer cursor stays at 5, the end of "typed", even though the message that
// replaces that text is longer. The modified mark, which a successful save does change, has its
// own test below.
TEST_F(Save, ChangesOnlyTheModeAndTheMinibuffer) {
  EditorState state = document_at(path("doc.txt"), {"one", "two", "three"});
  state.scroll_offset = 1;
  state.cursor_row = 1;
  state.cursor_col = 3;
  state.mode = Mode::Minor;
  state.minibuffer = "typed";
  state.minibuffer_cursor = 5;
  save_document(state);
  EXPECT_EQ(state.mode, Mode::Edit);
  EXPECT_EQ(state.minibuffer, saved);
  EXPECT_EQ(state.minibuffer_cursor, 5u);
  EXPECT_EQ(state.lines, document::Lines({"one", "two", "three"}));
  EXPECT_EQ(state.scroll_offset, 1u);
  EXPECT_EQ(state.cursor_row, 1u);
  EXPECT_EQ(state.cursor_col, 3u);
  EXPECT_EQ(read_bytes(state.file_path), "one\ntwo\nthree\n");
}

TEST(SaveMark, OnlyASuccessfulSaveClearsTheMark) {
  const TempDir dir;
  // The missing directory makes this save fail without any permission setup, so it can run in the
  // test's own process, even as root.
  EditorState failing = state_of_file(dir / "no-such-dir/doc.txt");
  failing.lines = document::Lines({"edited"});
  failing.modified = true;
  save_document(failing);
  EXPECT_TRUE(failing.modified);
  EditorState saving = state_of_file(dir / "doc.txt");
  saving.lines = document::Lines({"edited"});
  saving.modified = true;
  save_document(saving);
  EXPECT_FALSE(saving.modified);
}

TEST_F(Save, AFileThatCouldNotBeReadIsNeverOverwritten) {
  struct Case {
    std::string_view name;
    std::string bytes;
  };
  // In UTF-8 the byte E9 opens a three-byte sequence, but an LF follows it, and 80 may only
  // continue a sequence that nothing here has opened. Both files therefore load as Unreadable.
  const Case cases[] = {
      {"invalid UTF-8", "caf\xe9\n"},
      {"a stray continuation byte", "\x80\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(path("doc.txt"), c.bytes);
    EditorState state = state_of_file(path("doc.txt"));
    ASSERT_EQ(state.load_outcome, LoadOutcome::Unreadable);
    state.mode = Mode::Minor;
    save_document(state);
    EXPECT_EQ(state.mode, Mode::Edit);
    EXPECT_EQ(state.minibuffer, "Not saved: the file could not be read at start-up");
    // Covers the file's bytes and the directory's entries at once, so neither a partial write nor
    // a new file beside it can pass.
    EXPECT_EQ(snapshot(dir_.path()), (Snapshot{{"doc.txt", c.bytes}}));
  }
}

// Each failing save reports the system's reason, returns to Edit and changes nothing on disk.
TEST_F(Save, AFailedSaveLeavesEverythingOnDiskAsItWas) {
  struct Case {
    std::string_view name;
    std::function<std::string(const TempDir&)> prepare;  // returns the path to save to
    // Unprivileged where the failure rests on permissions: root passes every check.
    ChildSettings child;
    std::string_view message;
  };
  const ChildSettings nobody{.unprivileged = true};
  const Case cases[] = {
      {"read-only file in a read-only directory",
       [](const TempDir& dir) {
         // The file is written before the write bits are taken away; in the other order an
         // unprivileged test run could not create it.
         write_bytes(dir / "doc.txt", "old\n");
         ::chmod((dir / "doc.txt").c_str(), 0444);
         ::chmod(dir.path().c_str(), 0555);
         return dir / "doc.txt";
       },
       nobody, "Failed to save file: Permission denied"},
      {"read-only file in a writable directory",
       [](const TempDir& dir) {
         // The directory's permissions alone would let a new file replace this one, as a rename
         // does not ask for write access to the file it replaces. The save is still expected to
         // respect the read-only file.
         write_bytes(dir / "doc.txt", "old\n");
         ::chmod((dir / "doc.txt").c_str(), 0444);
         return dir / "doc.txt";
       },
       nobody, "Failed to save file: Permission denied"},
      {"new file in a read-only directory",
       [](const TempDir& dir) {
         ::chmod(dir.path().c_str(), 0555);
         return dir / "doc.txt";
       },
       nobody, "Failed to save file: Permission denied"},
      {"the directory is gone",
       [](const TempDir& dir) { return dir / "gone/doc.txt"; },
       {},
       "Failed to save file: No such file or directory"},
      {"a file stands where a directory should",
       [](const TempDir& dir) {
         // Opening a path below a plain file fails with "Not a directory" and not with "No such
         // file", so it does not load like a new file. The state is marked unreadable, and the
         // save refuses with its own message instead of the system's reason.
         write_bytes(dir / "plain", "kept\n");
         return dir / "plain/doc.txt";
       },
       {},
       "Not saved: the file could not be read at start-up"},
      // Ignored at start-up, the signal would otherwise kill the editor with the edits.
      {"a write beyond the file-size limit",
       [](const TempDir& dir) {
         // The new text takes 5001 bytes with its LF, past the limit of 1000. The old four bytes
         // must survive, and the part already written must not stay behind.
         write_bytes(dir / "doc.txt", "old\n");
         return dir / "doc.txt";
       },
       {.file_size_limit = 1000},
       "Failed to save file: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string file = c.prepare(dir);
    // Comes after prepare, so that the files it wrote are there to hand over, and before the
    // snapshot that the result is compared with.
    hand_to_nobody(dir.path());
    // Longer than any limit above.
    EditorState state = document_at(file, {std::string(5000, 'x')});
    state.mode = Mode::Minor;
    const Snapshot before = snapshot(dir.path());
    // The child saves its own copy, so the mode and message must be read from the outcome; `state`
    // here remains in Minor.
    const SaveOutcome outcome = save_in_child(state, c.child);
    EXPECT_TRUE(outcome.back_in_edit);
    EXPECT_EQ(outcome.minibuffer, c.message);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

}  // namespace
}  // namespace wrenix::save
