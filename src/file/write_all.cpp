#include "file/write_all.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "file/last_error.hpp"

namespace wrenix::file {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` takes bytes (or reports an error, which the next write returns).
// Standard output can share its open file with a standard input someone made non-blocking.
std::error_code wait_until_writable(int fd, const WriteWaits& waits, Clock::time_point deadline) {
  std::array<pollfd, 2> entries{pollfd{.fd = fd, .events = POLLOUT, .revents = 0},
                                pollfd{.fd = waits.stop_fd, .events = POLLIN, .revents = 0}};
  const nfds_t count = waits.stop_fd >= 0 ? 2 : 1;
  for (;;) {
    int timeout_ms = -1;
    if (waits.limit.count() >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        return error_of(ETIMEDOUT);  // even if a trickle of room is left
      }
      timeout_ms = static_cast<int>(left.count());
    }
    const int ready = ::poll(entries.data(), count, timeout_ms);
    if (ready < 0 && errno != EINTR) {
      return last_error();
    }
    if (count == 2 && entries[1].revents != 0) {
      return error_of(ECANCELED);
    }
    if (ready > 0) {
      return {};
    }
    if (ready == 0) {
      return error_of(ETIMEDOUT);
    }
  }
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes, const WriteWaits& waits) {
  const Clock::time_point deadline =
      waits.limit.count() >= 0 ? Clock::now() + waits.limit : Clock::time_point::max();
  // With a stop descriptor, every write is preceded by a look at it; with a bound, by a wait
  // for room, so that a blocking descriptor blocks as little as it can.
  const bool look_first = waits.stop_fd >= 0 || waits.limit.count() >= 0;
  bool wait_first = look_first;
  while (!bytes.empty()) {
    if (wait_first) {
      if (const std::error_code error = wait_until_writable(fd, waits, deadline)) {
        return error;
      }
    }
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      wait_first = look_first;
    } else if (written == 0) {
      return error_of(EIO);  // no progress and no error: going on would spin
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      wait_first = true;
    } else {
      return last_error();
    }
  }
  return {};
}

}  // namespace wrenix::file
