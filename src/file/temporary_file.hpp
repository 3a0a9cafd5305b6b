#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <system_error>

#include "file/file_descriptor.hpp"
#include "file/held_folder.hpp"

namespace wrenix::file {

// Tries of fresh random names: a name of 64 random bits is taken only on purpose by someone
// who saw it, so a few are plenty, and a folder that refuses every one fails with its reason.
constexpr int random_name_attempts = 16;

// The name to try at `attempt` (0, 1, ...); empty when no name can be made.
using NameFor = std::function<std::string(int attempt)>;

// A new file in a held folder (which must outlive it), removed again unless kept, and only
// while its name still stands for it. Nothing that exists is ever opened: every name is
// created with O_EXCL and O_NOFOLLOW.
class TemporaryFile {
 public:
  // A file to take `target`'s place, with `mode` (less the umask): without a name while it is
  // written (O_TMPFILE) where the file system allows, so that a kill leaves nothing behind;
  // elsewhere under a random name that begins with `target`'s.
  TemporaryFile(const HeldFolder& folder, const std::string& target,
                mode_t mode = S_IRUSR | S_IWUSR);
  // A file under the first free name of `name(0)` ... `name(names - 1)`, with `mode` (less the
  // umask).
  TemporaryFile(const HeldFolder& folder, const NameFor& name, int names, mode_t mode);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Why no file could be made (EEXIST when every name was taken); fd() is negative then.
  std::error_code error() const { return error_; }
  int fd() const { return fd_.get(); }
  // Empty while the file has none.
  const std::string& name() const { return name_; }

  // Gives a nameless file a random name, the last step before the rename.
  std::error_code give_name();
  // Renames it over `target`, and keeps it there.
  std::error_code rename_over(const std::string& target);
  // Puts it at `target` where nothing is (EEXIST otherwise, nothing replaced), and keeps it
  // there: a nameless file is linked there, a named one renamed.
  std::error_code move_to_free_name(const std::string& target);
  // Closes the file, reporting what its file system kept until then; its name stays.
  std::error_code close() { return fd_.close(); }
  // The file stays under its name, flushed to disk with its folder; the name is handed over.
  std::string keep();

 private:
  using Make = std::function<std::error_code(const std::string& name)>;
  std::error_code create(const std::string& name, mode_t mode);
  std::error_code take_first_free(const NameFor& name, int names, const Make& make);
  void remember_what_was_made();
  std::error_code link_nameless(const std::string& name) const;

  const HeldFolder& folder_;
  std::string target_;
  FileDescriptor fd_{-1};
  std::error_code error_;
  std::string name_;
  struct stat made_ {};
  bool kept_ = false;
};

// Sixteen hexadecimal digits nobody can guess ahead; empty when the system gives no
// randomness.
std::string random_digits();

}  // namespace wrenix::file
