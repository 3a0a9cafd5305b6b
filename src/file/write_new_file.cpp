/*
 * Keeps a new file only once its bytes are written, flushed and closed without error, and lists
 * fallback folders, the user's home before the temporary one.
 */
#include "file/write_new_file.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "file/last_error.hpp"

namespace wrenix::file {

NewFile write_new_file(const HeldFolder& folder, const NameFor& name, int names,
                       const Pieces& pieces) {
  TemporaryFile file(folder, name, names, S_IRUSR | S_IWUSR);
  std::error_code error = file.error();
  if (!error) {
    error = write_pieces(file.fd(), pieces);
  }
  if (!error && ::fsync(file.fd()) != 0) {
    error = last_error();
  }
  if (!error) {
    // Closed before keep(), so that an error reported only at close still leaves the file to the
    // destructor, which removes it.
    error = file.close();
  }
  if (error) {
    return {.name = "", .error = error};
  }
  return {.name = file.keep(), .error = {}};
}

std::vector<std::string> fallback_folders() {
  std::vector<std::string> folders;
  // Taken from the password database, not from HOME; the path is copied because a later getpwuid
  // may overwrite its storage.
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    folders.emplace_back(user->pw_dir);
  }
  folders.emplace_back(P_tmpdir);
  return folders;
}

}  // namespace wrenix::file
