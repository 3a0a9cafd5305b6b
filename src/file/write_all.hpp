#pragma once

#include <chrono>
#include <string_view>
#include <system_error>

namespace wrenix::file {

// What may end a write to a descriptor that takes its bytes slowly, such as a terminal that
// stopped reading.
struct WriteWaits {
  // Once readable, no more bytes are written: write_all fails with ECANCELED. It is looked at
  // before the first byte and whenever the descriptor is full.
  int stop_fd = -1;
  // How long the whole write may take, then ETIMEDOUT; negative: no bound.
  std::chrono::milliseconds limit{-1};
};

// Writes every byte to `fd`, going on after partial writes and interruptions, and waiting
// while a non-blocking descriptor is full. Uses only async-signal-safe calls, so that a crash
// handler can use it.
std::error_code write_all(int fd, std::string_view bytes, const WriteWaits& waits = {});

}  // namespace wrenix::file
