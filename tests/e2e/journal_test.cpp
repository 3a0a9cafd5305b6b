// The journal: a run that dies without a word (SIGKILL, a crash) leaves its edits for the next
// run on the file, which writes them as the emergency file; nothing else is ever lost or left.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"

namespace wrenix::e2e {
namespace {

namespace fs = std::filesystem;

// Each test starts the editor in a terminal session on doc.txt, types keys, mostly waits until the
// screen shows them, then ends the run by a signal or by Esc. Later runs on the same two folders
// are judged by what they say on standard error and by the files they leave. Journaled carries
// those folders from one run to the next, so a run must be gone before its successor starts,
// except where a living run is the point. The last test spoils the journal folder in several ways
// and expects editing and saving to go on as usual.
constexpr auto key_gap = std::chrono::milliseconds(40);
const std::string recovered_message =
    "Edits of an earlier run that ended without saving were written to doc.txt.save\n";
// Said before the first frame and again at the end.
const std::string recovered_twice = recovered_message + recovered_message;

// "doc.txt" in a folder of its own, edited with the journals kept in a state folder of the
// test's own.
class Journaled {
 public:
  // Each call points a new run at the same two folders, which is how a later run meets the journal
  // of an earlier one. An empty state_home means the folder held here.
  SessionOptions options(const std::string& state_home = "") const {
    SessionOptions options = editor_options("doc.txt", dir.path());
    options.environment.push_back("XDG_STATE_HOME=" +
                                  (state_home.empty() ? state.path().string() : state_home));
    // The sanitizer would answer SIGSEGV before the editor's own handler, with a slow report.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The inherited settings are kept and the two needed here are put after them, so that they
    // have the last word.
    options.environment.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                                  ":use_sigaltstack=0:handle_segv=0");
    return options;
  }
  // A state folder without "wrenix" in it counts as no journals: the error code makes the iterator
  // an end iterator instead of throwing.
  std::vector<fs::path> journals() const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(state.path() / "wrenix", ignored)) {
      found.push_back(entry.path());
    }
    return found;
  }
  // Lists everything in the folder, so comparing it with just "doc.txt" also catches a stray file
  // of any name. Sorted, because a directory is read in no fixed order.
  std::vector<std::string> beside_the_document() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  TempDir state;
};

// The lines of `text` as the pane shows them, from its first row.
bool pane_shows(const VirtualScreen& screen, const std::string& text) {
  // Checks only the rows that `text` has: "one\n" checks row 1 and says nothing about the rows
  // below it, and an empty text passes at once.
  int row = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // On a last line without a newline, `end` is npos and the count is huge; substr cuts it to
    // what is left.
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    const std::string number = std::to_string(row);
    // The row number is right-aligned in four cells and followed by a space, so row 2 holding
    // "two" is "   2 two". Rows must stay below 10000, since the subtraction is unsigned.
    std::string shown(4 - number.size(), ' ');
    shown += number;
    shown += ' ';
    shown += line;
    // An empty third line is compared as "   3". The number is always there, so a character other
    // than a space is always found.
    shown.erase(shown.find_last_not_of(' ') + 1);
    if (pane_interior(screen, row) != shown) {
      return false;
    }
    ++row;
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return true;
}

void type(PtySession& session, const std::vector<std::string_view>& keys) {
  // One send and one pause per key, the last included, so the keys reach the editor apart from
  // each other and not as one paste.
  for (const std::string_view key : keys) {
    session.send(key);
    std::this_thread::sleep_for(key_gap);
  }
}

// Kills the run, and waits for it to be gone.
testing::AssertionResult kill_run(PtySession& session, int signal) {
  session.signal(signal);
  // Without this wait the next run could start while this one still lives, and would then leave
  // its journal alone.
  if (!session.wait_exit()) {
    return testing::AssertionFailure() << session.describe();
  }
  return testing::AssertionSuccess();
}

// A run that only starts and quits; what it said on standard error.
std::string start_and_quit(const SessionOptions& options) {
  EditorSession session(options);
  session.send(keys::esc);
  // EXPECT and not ASSERT, which can't be used in a function that returns a value.
  EXPECT_TRUE(session.wait_exit()) << session.describe();
  return session.error_output();
}

// An empty `original` means that the file is not created at all, and an empty `on_disk` that the
// original bytes are expected.
struct Turns {
  const char* name;
  std::string original;
  std::vector<std::string_view> keys;
  std::string shown;    // what the pane shows once the last key is done
  std::string kept;     // what the next run writes as the emergency file
  std::string on_disk;  // what the file holds, the original unless a key saved it
};

TEST(Journal, AKilledOrCrashedRunsLastTurnComesBackByteExact) {
  // In the Backspace case, Down goes to the start of "two" and Backspace joins it to "one",
  // leaving the cursor at column 3. Down then lands at the end of "end", three Lefts reach its
  // start, and the second Backspace gives "onetwoend". In the CRLF case the pane shows plain
  // lines, while the line that Enter made is kept with "\r\n" like its neighbours.
  const Turns cases[] = {
      {"typing", "one\n", {"a", "b", "é"}, "abéone\n", "abéone\n", ""},
      {"Enter", "one\n", {keys::right, keys::enter}, "o\nne\n", "o\nne\n", ""},
      {"Backspace joining lines",
       "one\ntwo\r\nend",
       {keys::down, keys::backspace, keys::down, keys::left, keys::left, keys::left,
        keys::backspace},
       "onetwoend",
       "onetwoend",
       ""},
      {"a CRLF file's split",
       "one\r\ntwo\r\n",
       {keys::down, keys::right, keys::enter, "x"},
       "one\nt\nxwo\n",
       "one\r\nt\r\nxwo\r\n",
       ""},
      {"a file that did not exist", "", {"h", "i", keys::enter}, "hi\n\n", "hi\n\n", ""},
      {"edits after a save",
       "one\n",
       {"a", keys::ctrl_x, keys::ctrl_s, "b"},
       "abone\n",
       "abone\n",
       "aone\n"},
  };
  for (const int signal : {SIGKILL, SIGSEGV}) {
    for (const Turns& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (signal == SIGKILL ? ", SIGKILL" : ", SIGSEGV"));
      Journaled journaled;
      if (!c.original.empty()) {
        journaled.dir.write("doc.txt", c.original);
      }
      // A missing file is reported once at load and not again at the end, unlike the recovery
      // message.
      const std::string said_at_load = c.original.empty() ? "Failed to read file: doc.txt\n" : "";
      {
        EditorSession session(journaled.options());
        type(session, c.keys);
        // The kill waits until the last key is on the screen; before that, the whole text could
        // not be expected back.
        ASSERT_TRUE(session.wait_until([&](const VirtualScreen& screen) {
          return pane_shows(screen, c.shown);
        })) << session.describe();
        ASSERT_TRUE(kill_run(session, signal));
      }
      {
        EditorSession next(journaled.options());
        // Read before Esc, so the message must be there once already; after the exit it must be
        // there twice.
        EXPECT_EQ(next.error_output(), said_at_load + recovered_message);
        next.send(keys::esc);
        ASSERT_TRUE(next.wait_exit()) << next.describe();
        EXPECT_EQ(next.error_output(), said_at_load + recovered_twice);
      }
      EXPECT_EQ(read_bytes(journaled.dir / "doc.txt.save"), c.kept);
      if (!c.original.empty()) {
        // Recovery writes only the emergency file. The document keeps its original bytes, or those
        // of the save made within the run.
        EXPECT_EQ(read_bytes(journaled.dir / "doc.txt"),
                  c.on_disk.empty() ? c.original : c.on_disk);
      }
      EXPECT_EQ(journaled.journals(), std::vector<fs::path>{});
      // A third run finds nothing to recover. Had the journal outlived its recovery, the run would
      // speak again and could write a second emergency file.
      EXPECT_EQ(start_and_quit(journaled.options()), said_at_load);
      EXPECT_FALSE(fs::exists(journaled.dir / "doc.txt.save.1"));
    }
  }
}

TEST(Journal, AKillDuringAPasteKeepsAPrefixOfIt) {
  std::string paste;
  std::string pasted_text;
  for (int line = 0; line < 12; ++line) {
    // Enter arrives from a terminal as "\r" and becomes "\n" in the document, hence the two
    // strings.
    paste += "line " + std::to_string(line) + "\r";
    pasted_text += "line " + std::to_string(line) + "\n";
  }
  // The fixed seed gives the same series of moments each time with the same standard library, so a
  // failing attempt can be repeated.
  std::mt19937 random(25);
  std::uniform_int_distribution<int> moment_ms(0, 2500);
  for (int attempt = 0; attempt < 12; ++attempt) {
    const int moment = moment_ms(random);
    SCOPED_TRACE("killed " + std::to_string(moment) + " ms into the paste");
    Journaled journaled;
    journaled.dir.write("doc.txt", "start\n");
    {
      EditorSession session(journaled.options());
      // No wait for the screen here: the kill is meant to land anywhere before, within or after
      // the handling of the paste.
      session.send(paste);
      std::this_thread::sleep_for(std::chrono::milliseconds(moment));
      ASSERT_TRUE(kill_run(session, SIGKILL));
    }
    // This run is started for the recovery it does; what it says depends on the moment of the kill
    // and is not checked.
    start_and_quit(journaled.options());
    const fs::path kept = journaled.dir / "doc.txt.save";
    if (!fs::exists(kept)) {
      continue;  // killed before the first key was done
    }
    const std::string text = read_bytes(kept);
    // The paste goes in at the start of the file, so the original line must follow it whole.
    ASSERT_TRUE(text.ends_with("start\n")) << text;
    const std::string prefix = text.substr(0, text.size() - 6);
    EXPECT_TRUE(pasted_text.starts_with(prefix)) << text;
    EXPECT_EQ(journaled.journals(), std::vector<fs::path>{});
  }
}

TEST(Journal, NothingComesBackAfterASaveOrEsc) {
  struct Ending {
    const char* name;
    std::vector<std::string_view> keys;
    std::string shown;
    bool killed;
  };
  const Ending endings[] = {
      {"SIGKILL right after a save", {"a", keys::ctrl_x, keys::ctrl_s}, "aone\n", true},
      {"Esc with unsaved edits", {"a", keys::enter}, "a\none\n", false},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    Journaled journaled;
    journaled.dir.write("doc.txt", "one\n");
    {
      EditorSession session(journaled.options());
      type(session, ending.keys);
      ASSERT_TRUE(session.wait_until([&](const VirtualScreen& screen) {
        return pane_shows(screen, ending.shown);
      })) << session.describe();
      if (ending.killed) {
        // The pane shows "aone" from the first key on, before the save, so only this message tells
        // that the save is done. A kill before it could rightly leave a journal.
        ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
          return trimmed_row(screen, minibuffer_row) == "File saved successfully!";
        })) << session.describe();
        ASSERT_TRUE(kill_run(session, SIGKILL));
      } else {
        // Esc gives the edits up on purpose: neither a journal nor an emergency file may remain.
        session.send(keys::esc);
        ASSERT_TRUE(session.wait_exit()) << session.describe();
      }
    }
    EXPECT_EQ(journaled.journals(), std::vector<fs::path>{});
    EXPECT_EQ(start_and_quit(journaled.options()), "");
    EXPECT_EQ(journaled.beside_the_document(), std::vector<std::string>{"doc.txt"});
  }
}

TEST(Journal, AFileChangedSinceKeepsItsJournalAndSaysSo) {
  Journaled journaled;
  journaled.dir.write("doc.txt", "one\n");
  {
    EditorSession session(journaled.options());
    type(session, {"a"});
    ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
      return pane_shows(screen, "aone\n");
    })) << session.describe();
    ASSERT_TRUE(kill_run(session, SIGKILL));
  }
  // Taken before the next run, because the message must quote this very path and the journal must
  // still be there afterwards.
  const std::vector<fs::path> journals = journaled.journals();
  ASSERT_EQ(journals.size(), 1U);
  // The new text is as long as the old one, so the size alone does not give the change away.
  journaled.dir.write("doc.txt", "two\n");
  const std::string message =
      "Edits of an earlier run could not be recovered: doc.txt changed "
      "since; its journal is " +
      journals[0].string() + "\n";
  EXPECT_EQ(start_and_quit(journaled.options()), message + message);
  EXPECT_EQ(journaled.journals(), journals);
  EXPECT_EQ(journaled.beside_the_document(), std::vector<std::string>{"doc.txt"});
}

TEST(Journal, ALivingRunsJournalIsLeftAloneUntilItDies) {
  Journaled journaled;
  journaled.dir.write("doc.txt", "one\n");
  EditorSession first(journaled.options());
  type(first, {"a"});
  ASSERT_TRUE(first.wait_until([](const VirtualScreen& screen) {
    return pane_shows(screen, "aone\n");
  })) << first.describe();
  // The first run is still alive here, so the second must neither recover its edits nor mention
  // them.
  EXPECT_EQ(start_and_quit(journaled.options()), "");
  // Exactly one: the first run's journal is still there and the second run left none of its own.
  EXPECT_EQ(journaled.journals().size(), 1U);
  EXPECT_EQ(journaled.beside_the_document(), std::vector<std::string>{"doc.txt"});
  ASSERT_TRUE(kill_run(first, SIGKILL));
  EXPECT_EQ(start_and_quit(journaled.options()), recovered_twice);
  EXPECT_EQ(read_bytes(journaled.dir / "doc.txt.save"), "aone\n");
}

TEST(Journal, ItsFilesArePrivateAndNothingIsPutBesideTheDocument) {
  Journaled journaled;
  journaled.dir.write("doc.txt", "one\n");
  // Neither folder exists yet, so the editor has to make both as well as "wrenix" inside them.
  const fs::path state_home = journaled.state.path() / "made" / "here";
  EditorSession session(journaled.options(state_home.string()));
  type(session, {"a", keys::enter});
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
    return pane_shows(screen, "a\none\n");
  })) << session.describe();
  for (const fs::path& folder : {state_home.parent_path(), state_home, state_home / "wrenix"}) {
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
    // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700U) << folder;
  }
  std::vector<fs::path> journals;
  // journals() looks only in the default state folder, so this one is listed by hand, and while
  // the run lives, since its journal goes when it ends.
  for (const auto& entry : fs::directory_iterator(state_home / "wrenix")) {
    journals.push_back(entry.path());
  }
  ASSERT_EQ(journals.size(), 1U);
  struct stat status {};
  ASSERT_EQ(::stat(journals[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600U);
  EXPECT_EQ(journaled.beside_the_document(), std::vector<std::string>{"doc.txt"});
  session.send(keys::esc);
  ASSERT_TRUE(session.wait_exit()) << session.describe();
  EXPECT_FALSE(fs::exists(journals[0]));
}

// A journal folder that takes nothing: the run edits and saves as ever, says nothing, and
// writes no journal anywhere.
TEST(Journal, AFolderThatTakesNoJournalChangesNothingElse) {
  struct Folder {
    const char* name;
    // Makes the state folder's trouble in `state`; what to say when it cannot.
    std::function<std::string(const fs::path& state)> make;
  };
  const Folder folders[] = {
      {"a file where the folder would be",
       [](const fs::path& state) {
         // With a plain file under that name, no folder can be made there and no journal inside
         // it.
         std::ofstream(state / "wrenix") << "not a folder";
         return std::string();
       }},
      {"a folder nothing can be made in",
       [](const fs::path& state) {
         const fs::path folder = state / "wrenix";
         fs::create_directory(folder);
         if (::geteuid() != 0) {
           ::chmod(folder.c_str(), 0500);
           return std::string();
         }
         // Root writes in any folder, but not on a read-only file system.
         return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "mode=0700") == 0
                    ? std::string()
                    : std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
       }},
      {"a link in its place",
       [](const fs::path& state) {
         fs::create_directory(state / "elsewhere");
         // The target would take files itself, so the link alone must be the reason to refuse.
         fs::create_directory_symlink(state / "elsewhere", state / "wrenix");
         return std::string();
       }},
      {"a folder another user owns",
       [](const fs::path& state) {
         fs::create_directory(state / "wrenix");
         if (::geteuid() != 0) {
           return std::string("only root can give a folder to another user");
         }
         return ::chown((state / "wrenix").c_str(), 65534, 65534) == 0
                    ? std::string()
                    : std::string("chown: ") + std::strerror(errno);
       }},
      {"a full file system",
       [](const fs::path& state) {
         fs::create_directory(state / "wrenix");
         if (::mount("tmpfs", (state / "wrenix").c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0) {
           return std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
         }
         std::ofstream filler(state / "wrenix" / "filler");
         const std::string block(4096, 'x');
         // At most 64 blocks of 4 KiB, 256 KiB against the 16 KiB of space. The flush brings each
         // block to the file system, so the stream fails, and the loop ends, once it is full.
         for (int i = 0; i < 64 && filler; ++i) {
           filler << block << std::flush;
         }
         return std::string();
       }},
  };
  for (const Folder& folder : folders) {
    SCOPED_TRACE(folder.name);
    Journaled journaled;
    journaled.dir.write("doc.txt", "one\n");
    const fs::path state = journaled.state.path();
    // A file system mounted for the case goes before its folder.
    const struct Unmount {
      fs::path at;
      // Declared after `journaled` and so destroyed before it, also when a case is skipped or an
      // ASSERT returns early. Where nothing was mounted the call fails, and its result is ignored.
      ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{state / "wrenix"};
    if (const std::string skipped = folder.make(state); !skipped.empty()) {
      // Printed and passed over, because GTEST_SKIP would leave the whole test and the remaining
      // folders with it.
      std::cout << "skipped " << folder.name << ": " << skipped << "\n";
      continue;
    }
    const auto before = [&] {
      std::vector<std::string> names;
      // Goes through the whole state folder without following links, so a file put into
      // "elsewhere" shows up under its own path.
      for (const auto& entry : fs::recursive_directory_iterator(state)) {
        names.push_back(entry.path().string());
      }
      return names;
    };
    const std::vector<std::string> state_before = before();
    {
      EditorSession session(journaled.options());
      type(session, {"a", keys::enter, "b", keys::ctrl_x, keys::ctrl_s});
      ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
        return pane_shows(screen, "a\nbone\n") &&
               trimmed_row(screen, minibuffer_row) == "File saved successfully!";
      })) << session.describe();
      // Leaves an unsaved edit, so the next check falls at a time when a journal would normally
      // exist.
      type(session, {"c"});
      ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
        return pane_shows(screen, "a\nbcone\n");
      })) << session.describe();
      EXPECT_EQ(before(), state_before);
      ASSERT_TRUE(kill_run(session, SIGKILL));
      EXPECT_EQ(session.error_output(), "");
    }
    // The "c" typed after the save is gone with the killed run; the saved text stays, and the next
    // run has nothing to report.
    EXPECT_EQ(read_bytes(journaled.dir / "doc.txt"), "a\nbone\n");
    EXPECT_EQ(start_and_quit(journaled.options()), "");
    EXPECT_EQ(journaled.beside_the_document(), std::vector<std::string>{"doc.txt"});
  }
}

}  // namespace
}  // namespace wrenix::e2e
