#pragma once

#include <system_error>

namespace wrenix::file {

// Gives the file open as `to` exactly the extended attributes of the one open as `from`, its
// access ACL included; fails when one of them cannot be read, set or removed.
std::error_code copy_extended_attributes(int from, int to);

}  // namespace wrenix::file
