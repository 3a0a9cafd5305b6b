#pragma once

#include <map>
#include <string>

namespace wrenix::input {

// Whole files and whole directories, as the save tests set them up and check them.

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);

// Everything under a directory, by relative path: a file's bytes, "<dir>" for a directory,
// "<fifo>" for a FIFO, "-> target" for a symbolic link.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& directory);

}  // namespace wrenix::input
