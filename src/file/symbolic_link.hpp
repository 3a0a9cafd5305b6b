#pragma once

#include <string>

namespace wrenix::file {

// Where the symbolic link `path` points; empty when it is none or its target is PATH_MAX bytes
// long or more.
std::string read_link(const std::string& path);

// The link in /proc that stands for the open file `fd`: read, it gives the file's path;
// opened or linked through, the open file itself.
std::string proc_fd_path(int fd);

}  // namespace wrenix::file
