#pragma once

#include <map>
#include <string>

#include "support/file_bytes.hpp"

namespace wrenix::input {

using support::read_bytes;
using support::write_bytes;

// Whole directories, as the save tests set them up and check them.

// Everything under a directory, by relative path: a file's bytes, "<dir>" for a directory,
// "<fifo>" for a FIFO, "-> target" for a symbolic link.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& directory);

}  // namespace wrenix::input
