#pragma once

#include <string_view>

namespace wrenix::file {

// Writes every byte to `fd`, going on after partial writes and interruptions, and waiting
// while a non-blocking descriptor is full. Returns 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes);

}  // namespace wrenix::file
