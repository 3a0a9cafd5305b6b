// Writes on the file systems a user meets, each mounted where the machine allows it: whatever
// a file system cannot do is a reason to take another way, never a failed save.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "file/open_file.hpp"
#include "support/file_bytes.hpp"
#include "support/folder_snapshot.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::file {
namespace {

using support::snapshot;
using support::Snapshot;
using support::TempDir;
using support::write_bytes;
namespace fs = std::filesystem;

// Mount points made in a case, taken away again, the last one first, when the case ends.
class Mounts {
 public:
  Mounts() = default;
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;
  // Points are unmounted in reverse order, so one mounted over or inside another goes first.
  // MNT_DETACH takes a busy mount out of the tree at once and lets it finish when its last user is
  // gone.
  ~Mounts() {
    while (!points_.empty()) {
      ::umount2(points_.back().c_str(), MNT_DETACH);
      points_.pop_back();
    }
  }

  // Empty when mounted, else why not.
  std::string mount(const std::string& source, const std::string& point, const char* type,
                    unsigned long flags, const std::string& options = "") {
    // An empty option string goes to the kernel as a null pointer, meaning no data for the file
    // system.
    if (::mount(source.c_str(), point.c_str(), type, flags,
                options.empty() ? nullptr : options.c_str()) != 0) {
      return std::string("mount: ") + std::strerror(errno);
    }
    // A remount changes a mount that is already in the list, so it is not recorded again; each
    // entry stands for one mount to undo.
    if ((flags & MS_REMOUNT) == 0) {
      points_.push_back(point);
    }
    return {};
  }

  // A FAT image served by fusefat, the FUSE file system that keeps neither owner nor bits.
  std::string mount_fat_through_fuse(const std::string& image, const std::string& point) {
    // Checked before the image is made, so a machine without FUSE gets this reason and not one
    // about the image or the program.
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      return "no /dev/fuse to use";
    }
    if (std::string why = make_fat(image); !why.empty()) {
      return why;
    }
    if (!ran({"fusefat", "-o", "rw+", image, point})) {
      return "fusefat could not mount the image (is the fusefat package installed?)";
    }
    points_.push_back(point);
    return {};
  }

  // A FAT image on a loop device, in the kernel's vfat, which refuses a change of bits.
  std::string mount_fat_in_kernel(const std::string& image, const std::string& point) {
    if (std::string why = make_fat(image); !why.empty()) {
      return why;
    }
    if (!ran({"mount", "-t", "vfat", "-o", "loop", image, point})) {
      return "no vfat on a loop device here (no loop device, or no vfat in this kernel)";
    }
    points_.push_back(point);
    return {};
  }

 private:
  // Runs a program quietly; whether it exited with 0.
  static bool ran(const std::vector<std::string>& words) {
    // A failed fork gives -1, which falls through to the checks below and counts as a program that
    // did not succeed.
    const pid_t child = ::fork();
    if (child == 0) {
      std::vector<char*> arguments;
      arguments.reserve(words.size() + 1);
      for (const std::string& word : words) {
        // execvp takes pointers to non-const characters but does not change them. The strings
        // belong to `words`, which outlives the call, and the null pointer added after them ends
        // the list.
        arguments.push_back(const_cast<char*>(word.c_str()));
      }
      arguments.push_back(nullptr);
      // Only the child's streams are redirected, so the test's own output stays as it is. Every
      // failure in the child ends in _exit, with 126 here or 127 when the program cannot be run,
      // so the child never returns into the test.
      if (std::freopen("/dev/null", "w", stdout) == nullptr ||
          std::freopen("/dev/null", "w", stderr) == nullptr) {
        ::_exit(126);
      }
      ::execvp(arguments[0], arguments.data());
      ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }

  static std::string make_fat(const std::string& image) {
    // truncate gives the image its size, 8 MiB, before mkfs.vfat formats it in place; the second
    // program is not run when the first fails.
    if (!ran({"truncate", "-s", "8M", image}) || !ran({"mkfs.vfat", image})) {
      return "no mkfs.vfat (dosfstools)";
    }
    return {};
  }

  std::vector<std::string> points_;
};

// One file system to try. Paths are relative to the case's own temporary folder, and the names in
// `links` are relative to `folder`, because they serve as keys in its snapshot.
struct Case {
  std::string_view name;
  // Mounts what the case needs under `dir` and puts the file there; returns why it could not.
  std::function<std::string(const TempDir& dir, Mounts& mounts)> prepare;
  std::string file;                // the file saved, in `dir`
  std::string folder;              // the folder that holds it, listed before and after
  std::vector<std::string> links;  // other names of the file in the folder
  std::optional<int> error;        // why nothing can be written there; none when the save succeeds
};

// Returns the empty string that stands for success, so that a `prepare` can end in one expression:
// the reason a mount failed, or this.
std::string with_file(const TempDir& dir, const std::string& name, const std::string& bytes) {
  write_bytes(dir / name, bytes);
  return {};
}

TEST(FileSystems, ASaveWritesWhereverAFileCanBeWrittenAndSaysWhyWhereNothingCan) {
  const Case cases[] = {
      {"a file bind-mounted over another",
       [](const TempDir& dir, Mounts& mounts) {
         write_bytes(dir / "source.txt", "old\n");
         write_bytes(dir / "doc.txt", "under the mount\n");
         // From here doc.txt shows the bytes of source.txt, so a save has to appear under both
         // names. A mount point cannot be replaced by a rename (EBUSY), which leaves writing into
         // the file itself.
         return mounts.mount(dir / "source.txt", dir / "doc.txt", nullptr, MS_BIND);
       },
       "doc.txt",
       ".",
       {"source.txt"},
       std::nullopt},
      {"a FAT image through FUSE",
       [](const TempDir& dir, Mounts& mounts) {
         // The mount point must exist before the mount. The image lies beside it, not in it, so
         // the snapshot of "fat" does not list the image.
         fs::create_directory(dir / "fat");
         const std::string why = mounts.mount_fat_through_fuse(dir / "fat.img", dir / "fat");
         // Written only after the mount, so that the file lands in the FAT image; written before,
         // it would be hidden beneath the mount.
         return why.empty() ? with_file(dir, "fat/doc.txt", "old\n") : why;
       },
       "fat/doc.txt",
       "fat",
       {},
       std::nullopt},
      {"a FAT image in the kernel",
       [](const TempDir& dir, Mounts& mounts) {
         fs::create_directory(dir / "fat");
         const std::string why = mounts.mount_fat_in_kernel(dir / "fat.img", dir / "fat");
         return why.empty() ? with_file(dir, "fat/doc.txt", "old\n") : why;
       },
       "fat/doc.txt",
       "fat",
       {},
       std::nullopt},
      {"tmpfs",
       [](const TempDir& dir, Mounts& mounts) {
         fs::create_directory(dir / "tmp");
         const std::string why = mounts.mount("tmpfs", dir / "tmp", "tmpfs", 0, "size=1m");
         return why.empty() ? with_file(dir, "tmp/doc.txt", "old\n") : why;
       },
       "tmp/doc.txt",
       "tmp",
       {},
       std::nullopt},
      {"overlay, a file of the lower layer",
       [](const TempDir& dir, Mounts& mounts) {
         for (const char* folder : {"lower", "upper", "work", "merged"}) {
           fs::create_directory(dir / folder);
         }
         // Put in the lower layer before the mount, so the file is seen through "merged" but has
         // no copy in the upper layer until something changes it.
         write_bytes(dir / "lower/doc.txt", "old\n");
         // The operator / binds tighter than +, so each folder's full path is built first and then
         // joined to its option.
         return mounts.mount("overlay", dir / "merged", "overlay", 0,
                             "lowerdir=" + dir / "lower" + ",upperdir=" + dir / "upper" +
                                 ",workdir=" + dir / "work");
       },
       "merged/doc.txt",
       "merged",
       {},
       std::nullopt},
      {"overlay, a file of the upper layer",
       [](const TempDir& dir, Mounts& mounts) {
         for (const char* folder : {"lower", "upper", "work", "merged"}) {
           fs::create_directory(dir / folder);
         }
         // The same layers, but the file is created through "merged" once mounted, which places it
         // in the upper layer from the start.
         const std::string why =
             mounts.mount("overlay", dir / "merged", "overlay", 0,
                          "lowerdir=" + dir / "lower" + ",upperdir=" + dir / "upper" +
                              ",workdir=" + dir / "work");
         return why.empty() ? with_file(dir, "merged/doc.txt", "old\n") : why;
       },
       "merged/doc.txt",
       "merged",
       {},
       std::nullopt},
      // Written in place; the layer below keeps its own copy of the other name.
      {"overlay, a file with two links",
       [](const TempDir& dir, Mounts& mounts) {
         for (const char* folder : {"lower", "upper", "work", "merged"}) {
           fs::create_directory(dir / folder);
         }
         std::string why = mounts.mount("overlay", dir / "merged", "overlay", 0,
                                        "lowerdir=" + dir / "lower" + ",upperdir=" + dir / "upper" +
                                            ",workdir=" + dir / "work");
         if (why.empty()) {
           write_bytes(dir / "merged/doc.txt", "old\n");
           fs::create_hard_link(dir / "merged/doc.txt", dir / "merged/other.txt");
         }
         return why;
       },
       "merged/doc.txt",
       "merged",
       {"other.txt"},
       std::nullopt},
      {"a file system remounted read-only",
       [](const TempDir& dir, Mounts& mounts) {
         fs::create_directory(dir / "ro");
         // Mounted writable first, because the file has to be put there before the remount makes
         // every write fail with EROFS.
         std::string why = mounts.mount("tmpfs", dir / "ro", "tmpfs", 0, "size=1m");
         if (why.empty()) {
           write_bytes(dir / "ro/doc.txt", "old\n");
           why = mounts.mount("", dir / "ro", nullptr, MS_REMOUNT | MS_RDONLY);
         }
         return why;
       },
       "ro/doc.txt",
       "ro",
       {},
       EROFS},
  };
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can mount the file systems tried here";
  }
  // Counts the cases that could be mounted, so that a run in which none could is reported as
  // skipped and not as passed.
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of these two matters: destruction runs backwards, so the mounts are gone before
    // the temporary folder is removed, also when a case is left early by `continue`.
    const TempDir dir;
    Mounts mounts;
    if (std::string why = c.prepare(dir, mounts); !why.empty()) {
      std::cout << "Not tried, " << c.name << ": " << why << '\n';
      continue;
    }
    ++tried;
    const std::string folder = dir / c.folder;
    // Taken before the save and then changed by hand to what should follow. The comparison at the
    // end therefore also catches a temporary file left behind, and, where the save must fail, any
    // change at all.
    Snapshot expected = snapshot(folder);
    OpenFile file(dir / c.file);
    ASSERT_EQ(file.loaded(), "old\n");
    const WriteOutcome outcome = file.write({"new\n", "line\n"});
    if (c.error) {
      EXPECT_EQ(outcome.status, WriteStatus::Failed);
      // Error codes are equal only when their categories match too, so the error has to come in
      // the generic category, not just with the right number.
      EXPECT_EQ(outcome.error, std::error_code(*c.error, std::generic_category()))
          << outcome.error.message();
    } else {
      EXPECT_EQ(outcome.status, WriteStatus::Written) << outcome.error.message();
      // Saves again through the same object, which must accept the file as its own first save left
      // it and not take that for a change made by someone else.
      EXPECT_EQ(file.write({"again\n"}).status, WriteStatus::Written) << "the second save";
      // Turns the path into the snapshot's key: "merged/doc.txt" in "merged" gives "doc.txt", and
      // "doc.txt" in "." stays "doc.txt".
      expected[fs::path(c.file).lexically_relative(c.folder).string()] = "again\n";
      for (const std::string& link : c.links) {
        expected[link] = "again\n";
      }
      // Deleted, it is created again; a bind-mounted file cannot be deleted (EBUSY).
      if (::unlink((dir / c.file).c_str()) == 0) {
        // The other links keep "again\n" in the expected snapshot: unlinking removed one name
        // only, and the file created now is a new one that does not share their bytes.
        EXPECT_EQ(file.write({"created\n"}).status, WriteStatus::Written) << "the creation";
        expected[fs::path(c.file).lexically_relative(c.folder).string()] = "created\n";
      }
    }
    EXPECT_EQ(snapshot(folder), expected);
  }
  if (tried == 0) {
    GTEST_SKIP() << "none of these file systems could be mounted here";
  }
}

}  // namespace
}  // namespace wrenix::file
