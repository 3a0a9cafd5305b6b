#include "term/event_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>

#include "term/key_decoder.hpp"
#include "term/terminal_error.hpp"

namespace wrenix::term {
namespace {

constexpr const char* reading_operation = "reading the terminal";
constexpr std::size_t read_size = 4096;

}  // namespace

EventReader::EventReader(int input_fd) : input_fd_(input_fd) {}

Event EventReader::next_event() {
  if (SignalWatch::pending()) {
    take_signals();
  }
  while (ready_.empty()) {
    read_more();
  }
  Event event = ready_.front();
  ready_.pop_front();
  return event;
}

void EventReader::read_more() {
  std::array<pollfd, 2> fds{pollfd{input_fd_, POLLIN, 0}, pollfd{signals_.wake_fd(), POLLIN, 0}};
  const int ready = poll(fds.data(), fds.size(), poll_timeout_ms());
  if (ready < 0) {
    if (errno == EINTR) {
      return;  // the caller polls again, with the deadline it had
    }
    throw TerminalError(reading_operation, errno);
  }
  if (ready == 0) {
    take_keys(decoder_.expire(KeyDecoder::Clock::now()));
    return;
  }
  if ((fds[1].revents & POLLIN) != 0) {
    take_signals();
  }
  // Bytes still buffered are read before a hang-up is believed; the read after them fails.
  if ((fds[0].revents & POLLIN) != 0) {
    read_input();
  } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    throw TerminalError(reading_operation, EIO);
  }
}

void EventReader::read_input() {
  std::array<char, read_size> buffer;
  const ssize_t count = read(input_fd_, buffer.data(), buffer.size());
  if (count < 0) {
    if (errno == EINTR || errno == EAGAIN) {
      return;
    }
    throw TerminalError(reading_operation, errno);
  }
  if (count == 0) {
    throw TerminalError(reading_operation, EIO);  // end of file: the terminal has gone
  }
  // Bytes read after the deadline, while the editor was busy, are still joined to the held
  // tail: they may have waited in the terminal since before it (the rest of a read that ended
  // inside a sequence), and that tail forced first could be an Esc that ends the run.
  take_keys(
      decoder_.feed({buffer.data(), static_cast<std::size_t>(count)}, KeyDecoder::Clock::now()));
}

// Any number of SIGWINCH since the last look make one ResizeEvent. The other signals go
// before the keys already decoded: an ending signal must not wait behind a flood of keys.
void EventReader::take_signals() {
  const std::vector<int> signals = signals_.take();
  std::size_t placed = 0;
  for (const int signal : signals) {
    if (signal == SIGWINCH) {
      ready_.emplace_back(ResizeEvent{});
      continue;
    }
    if (signal == SIGHUP || signal == SIGCONT) {
      throw_if_hung_up();
    }
    ready_.insert(ready_.begin() + static_cast<std::ptrdiff_t>(placed++), SignalEvent{signal});
  }
}

// A closed terminal sends SIGHUP and SIGCONT as it hangs up (SIGCONT alone under nohup): that
// is the hang-up, reported as one, not a failure to take the terminal again.
void EventReader::throw_if_hung_up() const {
  pollfd input{input_fd_, POLLIN, 0};
  if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    throw TerminalError(reading_operation, EIO);
  }
}

void EventReader::take_keys(const std::vector<KeyEvent>& keys) {
  ready_.insert(ready_.end(), keys.begin(), keys.end());
}

int EventReader::poll_timeout_ms() {
  const auto now = Clock::now();
  std::optional<Clock::time_point> wake = idle_work_ ? idle_work_(now) : std::nullopt;
  const auto keys_due = decoder_.deadline();
  if (keys_due && (!wake || *keys_due < *wake)) {
    wake = keys_due;
  }
  if (!wake) {
    return -1;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now);
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace wrenix::term
