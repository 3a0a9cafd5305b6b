#include "input/emergency_save.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "input/document_bytes.hpp"

namespace wrenix::input {
namespace {

// Enough names for any directory a user keeps; beyond them something is plainly wrong.
constexpr int kMaxNames = 1000;

std::string name_for(const std::string& file_path, int attempt) {
  std::string name = file_path + ".save";
  return attempt == 0 ? name : name + "." + std::to_string(attempt);
}

// Creates the first free name; -1 with errno set when none could be made.
int create_free_name(const std::string& file_path, std::string& path) {
  for (int attempt = 0; attempt < kMaxNames; ++attempt) {
    path = name_for(file_path, attempt);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno != EINTR) {
      return errno;
    }
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  return 0;
}

int write_document(int fd, const document::EditorState& state) {
  DocumentBytes bytes(state.lines);
  for (std::string_view piece = bytes.next(); !piece.empty(); piece = bytes.next()) {
    if (const int error = write_all(fd, piece); error != 0) {
      return error;
    }
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

EmergencySave emergency_save(const document::EditorState& state) {
  std::string path;
  const int fd = create_free_name(state.file_path, path);
  if (fd < 0) {
    return {.path = "", .reason = std::strerror(errno)};
  }
  int error = write_document(fd, state);
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(path.c_str());
    return {.path = "", .reason = std::strerror(error)};
  }
  return {.path = path, .reason = ""};
}

std::string emergency_save_message(const EmergencySave& outcome) {
  if (outcome.path.empty()) {
    return "Unsaved edits could not be written: " + outcome.reason + "\n";
  }
  return "Unsaved edits were written to " + outcome.path + "\n";
}

}  // namespace wrenix::input
