#pragma once

#include <map>
#include <string>

namespace wrenix::support {

// Everything under a directory, by relative path: a file's bytes, "<dir>" for a directory,
// "<fifo>" for a FIFO, "-> target" for a symbolic link; as the disk tests set folders up and
// check them.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& directory);

}  // namespace wrenix::support
