/*
 * Checks how new files come into a folder and what is left there afterwards. Most tests build a
 * folder with known contents, act on it through a HeldFolder and compare a snapshot of the whole
 * folder, so stray files and changed neighbours are both noticed. A TemporaryFile is removed when
 * it goes out of scope unless it was kept or renamed over its target. The last test runs the same
 * kind of creation in a child process, through write_new_file.
 */
#include "file/temporary_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file/write_new_file.hpp"
#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/folder_snapshot.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::file {
namespace {

using support::read_bytes;
using support::run_in_child;
using support::snapshot;
using support::Snapshot;
using support::TempDir;
using support::write_bytes;
namespace fs = std::filesystem;

// Opens the test's folder as a HeldFolder. A failure is recorded here, but the folder is returned
// all the same.
std::shared_ptr<const HeldFolder> held(const TempDir& dir) {
  FolderReached reached = HeldFolder::walk(dir.path());
  EXPECT_FALSE(reached.error) << reached.error.message();
  return reached.folder;
}

// Expects a single write to take all the bytes. A failed assertion leaves only this helper, not
// the test that called it.
void put(const TemporaryFile& file, const std::string& bytes) {
  ASSERT_EQ(::write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What a temporary file leaves in its folder, by how it ends.
TEST(TemporaryFile, LeavesNothingUnlessKeptAndNeverRemovesAnotherFile) {
  struct Case {
    std::string_view name;
    // Makes the file in `folder` and ends it; the folder holds "doc.txt" ("old\n") before.
    std::function<void(const HeldFolder& folder, const TempDir& dir)> use;
    Snapshot after;
  };
  const Snapshot untouched{{"doc.txt", "old\n"}};
  const Case cases[] = {
      {"a file to take the target's place, dropped",
       [](const HeldFolder& folder, const TempDir&) {
         TemporaryFile file(folder, "doc.txt");
         ASSERT_FALSE(file.error()) << file.error().message();
         put(file, "new\n");
       },
       untouched},
      {"named, then dropped",
       [](const HeldFolder& folder, const TempDir&) {
         TemporaryFile file(folder, "doc.txt");
         put(file, "new\n");
         ASSERT_FALSE(file.give_name());
         EXPECT_TRUE(file.name().starts_with(".doc.txt.")) << file.name();
       },
       untouched},
      {"named and renamed over the target",
       [](const HeldFolder& folder, const TempDir&) {
         TemporaryFile file(folder, "doc.txt");
         put(file, "new\n");
         // give_name returns an error code, so false means success. The name has to be given
         // before the file can be renamed over its target here.
         ASSERT_FALSE(file.give_name());
         ASSERT_FALSE(file.rename_over("doc.txt"));
       },
       {{"doc.txt", "new\n"}}},
      {"under a name of its own, dropped",
       [](const HeldFolder& folder, const TempDir&) {
         // This constructor takes a function from the attempt's number to a name, the number of
         // attempts and the mode; the file has its name from the start.
         TemporaryFile file(
             folder, [](int) { return std::string("mine"); }, 1, 0600);
         ASSERT_FALSE(file.error()) << file.error().message();
         EXPECT_EQ(file.name(), "mine");
       },
       untouched},
      {"under a name of its own, kept",
       [](const HeldFolder& folder, const TempDir&) {
         TemporaryFile file(
             folder, [](int) { return std::string("mine"); }, 1, 0600);
         put(file, "kept\n");
         file.keep();
       },
       {{"doc.txt", "old\n"}, {"mine", "kept\n"}}},
      {"its name taken over by another file before it is dropped",
       [](const HeldFolder& folder, const TempDir& dir) {
         TemporaryFile file(
             folder, [](int) { return std::string("mine"); }, 1, 0600);
         write_bytes(dir / "theirs", "theirs\n");
         // The rename replaces "mine" with a different file of the same name. Dropping the
         // temporary file must notice that the name no longer stands for its own file and leave
         // "theirs\n" in place.
         fs::rename(dir / "theirs", dir / "mine");
       },
       {{"doc.txt", "old\n"}, {"mine", "theirs\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    write_bytes(dir / "doc.txt", "old\n");
    // The HeldFolder returned by held() lives until this whole call ends, so it outlasts the
    // temporary file made inside.
    c.use(*held(dir), dir);
    EXPECT_EQ(snapshot(dir.path()), c.after);
  }
}

// Names are tried in order; one that stands for anything, a link included, is passed over
// and left as it was.
TEST(TemporaryFile, TakesTheFirstFreeNameAndOpensNothingThatExists) {
  struct Case {
    std::string_view name;
    std::vector<std::string> taken;   // of "n0", "n1", "n2"
    std::optional<std::string> made;  // none: EEXIST
  };
  const Case cases[] = {
      {"the first free", {}, "n0"},
      {"the first two taken, one by a link", {"n0", "n1"}, "n2"},
      {"every name taken", {"n0", "n1", "n2"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    write_bytes(dir / "victim", "victim\n");
    for (const std::string& name : c.taken) {
      if (name == "n1") {
        // The link leads to an existing file, so an open that followed it would succeed; "victim"
        // in the snapshot shows that nothing was written through it.
        fs::create_symlink("victim", dir / name);
      } else {
        write_bytes(dir / name, "taken\n");
      }
    }
    const Snapshot before = snapshot(dir.path());
    const auto folder = held(dir);
    // The names run from n0 to n2, one for each of the three attempts. With n0 and n1 taken, the
    // third attempt makes n2; with all three taken, the error is that the file exists.
    TemporaryFile file(
        *folder, [](int attempt) { return "n" + std::to_string(attempt); }, 3, 0640);
    if (!c.made) {
      EXPECT_EQ(file.error(), std::errc::file_exists);
      EXPECT_LT(file.fd(), 0);
      EXPECT_EQ(snapshot(dir.path()), before);
      continue;
    }
    ASSERT_FALSE(file.error()) << file.error().message();
    EXPECT_EQ(file.name(), *c.made);
    file.keep();
    Snapshot after = before;
    // Nothing is written to the new file, so it appears in the snapshot as empty.
    after[*c.made] = "";
    EXPECT_EQ(snapshot(dir.path()), after);
    struct stat status {};
    ASSERT_EQ(::lstat((dir / *c.made).c_str(), &status), 0);
    // The mode asked for is cut by the process's umask: 0640 stays 0640 under 022 but becomes 0600
    // under 077. umask can be read only by setting it, hence the call with 0.
    EXPECT_EQ(status.st_mode & 0777, 0640 & ~static_cast<mode_t>(::umask(0)));
  }
}

TEST(TemporaryFile, ANameThatCannotBeMadeEndsTheTries) {
  const TempDir dir;
  TemporaryFile file(
      *held(dir), [](int) { return std::string(); }, 3, 0600);
  // An empty name is reported with an error of its own, distinct from the file_exists given when
  // all names are taken.
  EXPECT_EQ(file.error(), std::errc::function_not_supported);
  EXPECT_EQ(snapshot(dir.path()), Snapshot{});
}

TEST(RandomDigits, AreSixteenHexadecimalDigitsThatDiffer) {
  const std::string first = random_digits();
  const std::string second = random_digits();
  EXPECT_EQ(first.size(), 16u);
  for (const char digit : first) {
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(digit))) << first;
  }
  // Sixteen hexadecimal digits hold 64 bits, so two random draws are not expected to meet by
  // chance.
  EXPECT_NE(first, second);
}

// Pieces handed out as they are, one a call.
Pieces pieces_of(const std::vector<std::string>& pieces, std::size_t& next) {
  return [&pieces, &next]() -> std::string_view {
    return next < pieces.size() ? std::string_view(pieces[next++]) : std::string_view();
  };
}

TEST(WriteNewFile, WritesThePiecesUnderTheFirstFreeNameOrLeavesNothing) {
  struct Case {
    std::string_view name;
    std::optional<rlim_t> file_size_limit;
    // What the child sends back: the name of the file made, or the message of the error.
    std::string reply;
  };
  const Case cases[] = {
      {"written whole", std::nullopt, "b.save"},
      {"over the file-size limit", 4, "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    write_bytes(dir / "a.save", "taken\n");
    // The limit applies to a whole process, so the write runs in a child and the test itself stays
    // free of it.
    const std::string reply = run_in_child({.file_size_limit = c.file_size_limit}, [&dir] {
      const std::vector<std::string> pieces = {"one\r\n", "two"};
      std::size_t next = 0;
      const NewFile made = write_new_file(
          *held(dir), [](int attempt) { return attempt == 0 ? "a.save" : "b.save"; }, 2,
          pieces_of(pieces, next));
      return made.error ? made.error.message() : made.name;
    });
    EXPECT_EQ(reply, c.reply);
    // Under the limit only a.save may remain: the partly written b.save has to be removed again.
    Snapshot expected{{"a.save", "taken\n"}};
    if (!c.file_size_limit) {
      expected["b.save"] = "one\r\ntwo";
    }
    EXPECT_EQ(snapshot(dir.path()), expected);
  }
}

}  // namespace
}  // namespace wrenix::file
