#pragma once

#include <string>
#include <system_error>

namespace wrenix::file {

// Gives the file open as `to` exactly the extended attributes of the one open as `from`, its
// access ACL included; fails when one of them cannot be read, set or removed.
std::error_code copy_extended_attributes(int from, int to);

// The file capabilities (security.capability) of the file open as `fd`, which the kernel takes
// away when the file is written to; empty when it has none.
std::string file_capabilities(int fd);

// Gives the file open as `fd` the capabilities `file_capabilities` read, where it has none now;
// fails where the user may not set them (it takes CAP_SETFCAP).
std::error_code give_back_file_capabilities(int fd, const std::string& capabilities);

}  // namespace wrenix::file
