#include "file/disk_file.hpp"
#include "file/last_error.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace wrenix::file {
namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int most_links = 40;

std::optional<std::string> real_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (real == nullptr) {
    return std::nullopt;
  }
  return std::string(real.get());
}

std::optional<std::string> link_target(const std::string& path) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length < 0 || static_cast<std::size_t>(length) == target.size()) {
    return std::nullopt;
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

}  // namespace

FileIdentity identity_of(const struct stat& status) {
  return {.device = status.st_dev,
          .inode = status.st_ino,
          .size = status.st_size,
          .modified_seconds = status.st_mtim.tv_sec,
          .modified_nanoseconds = status.st_mtim.tv_nsec};
}

ResolvedPath resolve_path(const std::string& path) {
  std::string current = path;
  for (int links = 0; links <= most_links; ++links) {
    if (std::optional<std::string> real = real_path(current)) {
      return {.path = std::move(*real), .error = {}};
    }
    if (errno != ENOENT) {
      return {.path = {}, .error = last_error()};
    }
    // Something along the way is missing: only the last component may be.
    const std::size_t slash = current.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : current.substr(0, slash);
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
      return {.path = {}, .error = {ENOENT, std::generic_category()}};
    }
    struct stat status {};
    if (::lstat(current.c_str(), &status) == 0) {
      std::optional<std::string> target =
          S_ISLNK(status.st_mode) ? link_target(current) : std::nullopt;
      if (!target) {
        return {.path = {}, .error = {ENOENT, std::generic_category()}};
      }
      current = target->starts_with('/') ? *target : directory + "/" + *target;
      continue;
    }
    std::optional<std::string> real_directory = real_path(directory);
    if (!real_directory) {
      return {.path = {}, .error = last_error()};
    }
    return {.path = (*real_directory == "/" ? "" : *real_directory) + "/" + name, .error = {}};
  }
  return {.path = {}, .error = {ELOOP, std::generic_category()}};
}

}  // namespace wrenix::file
