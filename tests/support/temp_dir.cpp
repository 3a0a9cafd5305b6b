/*
 * Makes a uniquely named directory and removes it in the destructor. Removal and emptying both
 * restore owner permissions through the tree first, then delete.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

#include "support/file_bytes.hpp"

namespace wrenix::support {

namespace fs = std::filesystem;

namespace {

// A test may leave directories without write or search permission; their contents can be
// removed only once they have it again.
void allow_removal(const fs::path& directory) {
  std::error_code ignored;
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(directory, ignored)) {
    // Changing permissions follows links, so a link to a directory is passed over: its target may
    // lie outside the tree.
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      // Comes before the iterator's next step, which is when it descends into this directory and
      // has to read it.
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& base) {
  std::string pattern = (base / "wrenix-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so on success the pattern has become the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  allow_removal(path_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const std::string& name, std::string_view bytes) const {
  fs::path file = path_ / name;
  write_bytes(file, bytes);
  return file;
}

void TempDir::empty() const {
  allow_removal(path_);
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(path_, ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace wrenix::support
