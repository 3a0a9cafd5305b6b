/*
 * Tests turning a path into lines and an outcome. A readable file gives Loaded and no diagnostic.
 * A path where nothing exists gives Missing and no lines, while one that exists but cannot be read
 * gives Unreadable and the fallback text. Both failures print the same message, so only the
 * outcome and the lines tell them apart. Two tests run the load in a child process, because they
 * need lowered privileges or a memory limit.
 */
#include "document/load.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "document/state_fixture.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::document {
namespace {

// Gives each test a temporary directory of its own. write_file returns the path as a string, the
// form in which load_document takes it and repeats it in the diagnostic.
class LoadDocument : public testing::Test {
 protected:
  std::string write_file(std::string_view name, std::string_view bytes) {
    return dir_.write(std::string(name), bytes).string();
  }

  support::TempDir dir_;
};

const std::vector<std::string> fallback = {"Error reading file"};

// Requires all three signs of an unreadable file together: one message with the path as given, the
// fallback line, and the outcome that sets it apart from a file which really contains that text.
void expect_fallback(const std::string& path) {
  std::ostringstream diagnostics;
  const LoadedDocument document = load_document(path, diagnostics);
  EXPECT_EQ(diagnostics.str(), "Failed to read file: " + path + "\n");
  EXPECT_EQ(texts_of(document.lines), fallback);
  EXPECT_EQ(document.outcome, LoadOutcome::Unreadable);
}

std::vector<LineTerminator> terminators_of(const Lines& lines) {
  std::vector<LineTerminator> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    found.push_back(lines.terminator(i));
  }
  return found;
}

TEST_F(LoadDocument, ReadsTheLinesAndRemembersHowTheFileWasLaidOut) {
  struct Case {
    std::string_view name;
    std::string_view bytes;
    std::vector<std::string> lines;
    std::vector<LineTerminator> terminators;
    bool final_line_break;
  };
  using enum LineTerminator;
  // An empty file has no lines, just like a missing one, but is Loaded and prints nothing.
  const Case cases[] = {
      {"empty file", "", {}, {}, false},
      {"one line without a final break", "abc", {"abc"}, {Lf}, false},
      {"LF with a final break", "a\nb\n", {"a", "b"}, {Lf, Lf}, true},
      {"CRLF with a final break", "a\r\nb\r\n", {"a", "b"}, {CrLf, CrLf}, true},
      {"CRLF without a final break", "a\r\nb", {"a", "b"}, {CrLf, CrLf}, false},
      {"a single CRLF", "\r\n", {""}, {CrLf}, true},
      {"mixed terminators, each kept", "a\r\nb\nc\r\n", {"a", "b", "c"}, {CrLf, Lf, CrLf}, true},
      {"a trailing CR is no line break", "a\r", {"a\r"}, {Lf}, false},
      {"CRLF lines ending in CR without a break", "a\r\nb\r", {"a", "b\r"}, {CrLf, CrLf}, false},
      {"byte-order mark kept", "\xEF\xBB\xBFhi\n", {"\xEF\xBB\xBFhi"}, {Lf}, true},
      {"multi-byte text", "\u00e9\n\U0001F600", {"\u00e9", "\U0001F600"}, {Lf, Lf}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream diagnostics;
    const LoadedDocument document = load_document(write_file("file.txt", c.bytes), diagnostics);
    EXPECT_EQ(diagnostics.str(), "");
    EXPECT_EQ(texts_of(document.lines), c.lines);
    EXPECT_EQ(terminators_of(document.lines), c.terminators);
    EXPECT_EQ(document.lines.final_line_break(), c.final_line_break);
    EXPECT_EQ(document.outcome, LoadOutcome::Loaded);
  }
}

// A new file must not be given the fallback text, which a save would then write into it.
TEST_F(LoadDocument, AMissingFileIsAnEmptyDocumentThatMaySaveLater) {
  // The empty path counts as missing too, and its message ends right after the colon and space.
  for (const std::string& path : {dir_ / "no-such-file", std::string()}) {
    SCOPED_TRACE(path);
    std::ostringstream diagnostics;
    const LoadedDocument document = load_document(path, diagnostics);
    EXPECT_EQ(diagnostics.str(), "Failed to read file: " + path + "\n");
    EXPECT_TRUE(document.lines.empty());
    EXPECT_EQ(document.outcome, LoadOutcome::Missing);
  }
}

TEST_F(LoadDocument, AFileThatExistsButCannotBeReadIsUnreadable) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string_view name;
    std::string path;
  };
  // The last path fails because "plain" is a file and not a directory. Although nothing exists at
  // that path, the outcome must be Unreadable and not Missing.
  const Case cases[] = {
      {"a directory", dir_.path().string()},
      {"invalid UTF-8", write_file("latin1.txt", "caf\xE9\n")},
      {"invalid UTF-8 after a long ASCII run", write_file("late.txt", "0123456789abcdef\xC0\x80")},
      // Opening a FIFO for reading would wait for a writer that never comes.
      {"a FIFO", dir_ / "fifo"},
      {"a path through a regular file", write_file("plain", "x") + "/below"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_fallback(c.path);
  }
}

TEST_F(LoadDocument, AFileWithoutReadPermissionIsUnreadable) {
  const std::string path = write_file("secret.txt", "hidden\n");
  support::hand_to_nobody(dir_.path().string());
  // Mode 0 denies the owner as well, so the read is refused even if the child's user owns the
  // file.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // Root reads any file; nobody may not. The child sends back what expect_fallback looks at.
  const std::string reply = support::run_in_child({.unprivileged = true}, [&path] {
    std::ostringstream diagnostics;
    const LoadedDocument document = load_document(path, diagnostics);
    const bool fallback_only =
        texts_of(document.lines) == fallback && document.outcome == LoadOutcome::Unreadable;
    // The reply is one string: "F" or "-" for the lines and outcome, then the diagnostics. That is
    // why the expected text starts with a double F.
    return std::string(fallback_only ? "F" : "-").append(diagnostics.str());
  });
  EXPECT_EQ(reply, "FFailed to read file: " + path + "\n");
}

// Loads `path` with no more than a little more memory than the process has now, and exits
// with 0 exactly when the load fell back as for any file it cannot read.
[[noreturn]] void load_with_little_memory(const std::string& path) {
  long pages = 0;
  // The first field of statm is the size of the whole address space in pages. RLIMIT_AS limits
  // that same quantity, so the limit becomes the present size plus 512 MiB.
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t limit =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(::getpagesize()) + (rlim_t{512} << 20);
  const rlimit memory{.rlim_cur = limit, .rlim_max = limit};
  ::setrlimit(RLIMIT_AS, &memory);
  std::ostringstream diagnostics;
  const LoadedDocument document = load_document(path, diagnostics);
  const bool fell_back = document.outcome == LoadOutcome::Unreadable &&
                         texts_of(document.lines) == fallback &&
                         diagnostics.str() == "Failed to read file: " + path + "\n";
  // Leaves at once, without running exit handlers or static destructors that belong to the test
  // process this child was forked from.
  std::_Exit(fell_back ? 0 : 1);
}

TEST_F(LoadDocument, AFileTooLargeForTheMemoryAtHandIsUnreadable) {
  // A sparse file takes no room on disk but states a size no buffer can be had for.
  const std::string path = write_file("huge.txt", "");
  // The stated size is 1 TiB, far above the 512 MiB of headroom the child gets.
  std::filesystem::resize_file(path, std::uintmax_t{1} << 40);
  // The limit is set inside the child of the death test, so the other tests keep their memory. The
  // empty pattern accepts whatever the child prints.
  EXPECT_EXIT(load_with_little_memory(path), testing::ExitedWithCode(0), "");
}

TEST_F(LoadDocument, ReadsPastTheSizeAFileStates) {
  // procfs files state a size of 0 but have content.
  std::ostringstream diagnostics;
  const LoadedDocument document = load_document("/proc/self/status", diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
  EXPECT_EQ(document.outcome, LoadOutcome::Loaded);
  ASSERT_FALSE(document.lines.empty());
  EXPECT_TRUE(document.lines[0].starts_with("Name:"));
}

}  // namespace
}  // namespace wrenix::document
