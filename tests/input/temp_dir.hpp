#pragma once

#include <map>
#include <string>

namespace wrenix::input {

// A fresh directory for one test, removed with everything in it (read-only parts included).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);

// Everything under a directory, by relative path: a file's bytes, "<dir>" for a directory,
// "<fifo>" for a FIFO, "-> target" for a symbolic link.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& directory);

}  // namespace wrenix::input
