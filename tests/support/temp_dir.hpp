#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace wrenix::support {

// A fresh directory, removed with everything in it (read-only parts included) when the value
// goes. Made under `base`, the system's temporary directory unless told.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // Puts a file of these bytes in the directory and returns its path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;
  // Removes everything in the directory, leaving it empty.
  void empty() const;

 private:
  std::filesystem::path path_;
};

}  // namespace wrenix::support
