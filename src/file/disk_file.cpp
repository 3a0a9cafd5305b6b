#include "file/disk_file.hpp"
#include "file/last_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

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

// The folder `resolved` ends in, reached without a link; none when it cannot be.
std::shared_ptr<const HeldFolder> folder_of(const std::string& resolved, struct stat& status) {
  FileDescriptor folder = open_folder_without_links(split_path(resolved).folder);
  if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0) {
    return nullptr;
  }
  return std::make_shared<const HeldFolder>(std::move(folder), status);
}

}  // namespace

DiskFile disk_file_of_open(int fd, const std::string& path) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    return {};
  }
  std::optional<std::string> named = path_of_descriptor(fd);
  DiskFile disk{.resolved_path = named ? std::move(*named) : resolve_path(path).path,
                .identity = identity_of(opened),
                .holds_loaded_text = false,
                .folder = nullptr};
  struct stat status {};
  std::shared_ptr<const HeldFolder> folder = folder_of(disk.resolved_path, status);
  if (folder != nullptr &&
      ::fstatat(folder->descriptor(), split_path(disk.resolved_path).name.c_str(), &status,
                AT_SYMLINK_NOFOLLOW) == 0 &&
      status.st_dev == opened.st_dev && status.st_ino == opened.st_ino) {
    disk.folder = std::move(folder);
  }
  return disk;
}

DiskFile disk_file_of_missing(const std::string& path) {
  const ResolvedPath resolved = resolve_path(path);
  struct stat status {};
  std::shared_ptr<const HeldFolder> folder =
      resolved.error ? nullptr : folder_of(resolved.path, status);
  if (folder == nullptr) {
    return {};
  }
  return {.resolved_path = resolved.path,
          .identity = std::nullopt,
          .holds_loaded_text = false,
          .folder = std::move(folder)};
}

FileIdentity identity_of(const struct stat& status) {
  return {.device = status.st_dev,
          .inode = status.st_ino,
          .size = status.st_size,
          .modified_seconds = status.st_mtim.tv_sec,
          .modified_nanoseconds = status.st_mtim.tv_nsec,
          .changed_seconds = status.st_ctim.tv_sec,
          .changed_nanoseconds = status.st_ctim.tv_nsec};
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
