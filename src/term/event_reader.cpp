#include "term/event_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "term/key_decoder.hpp"
#include "term/terminal_error.hpp"

namespace wrenix::term {
namespace {

constexpr const char* kReading = "reading the terminal";
constexpr const char* kWatching = "watching the terminal size";

// How long the rest of a started sequence (or of a lone ESC) may take to arrive. Bytes that
// arrive within it are joined to what came before; at its end the tail is forced.
constexpr auto kSequenceWait = std::chrono::milliseconds(50);
constexpr std::size_t kReadSize = 4096;

// The write end of the live reader's self-pipe, for the signal handler.
volatile std::sig_atomic_t wake_fd = -1;

void on_window_change(int) {
  const int saved_errno = errno;
  const char byte = 'W';
  // A full pipe already holds a pending wake-up, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(wake_fd, &byte, 1);
  errno = saved_errno;
}

}  // namespace

EventReader::EventReader(int input_fd) : input_fd_(input_fd) {
  std::array<int, 2> pipe_fds{};
  if (pipe2(pipe_fds.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    throw TerminalError(kWatching, errno);
  }
  wake_read_fd_ = pipe_fds[0];
  wake_write_fd_ = pipe_fds[1];
  previous_wake_fd_ = wake_fd;
  wake_fd = wake_write_fd_;

  struct sigaction action {};
  action.sa_handler = on_window_change;
  sigemptyset(&action.sa_mask);
  // Other blocking calls carry on after the handler; poll() returns EINTR regardless.
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGWINCH, &action, &previous_action_) != 0) {
    const int error = errno;
    wake_fd = previous_wake_fd_;
    close(wake_read_fd_);
    close(wake_write_fd_);
    throw TerminalError(kWatching, error);
  }
}

EventReader::~EventReader() {
  sigaction(SIGWINCH, &previous_action_, nullptr);
  wake_fd = previous_wake_fd_;
  close(wake_read_fd_);
  close(wake_write_fd_);
}

Event EventReader::next_event() {
  while (ready_.empty()) {
    read_more();
  }
  Event event = ready_.front();
  ready_.pop_front();
  return event;
}

void EventReader::read_more() {
  std::array<pollfd, 2> fds{pollfd{input_fd_, POLLIN, 0}, pollfd{wake_read_fd_, POLLIN, 0}};
  const int ready = poll(fds.data(), fds.size(), poll_timeout_ms());
  if (ready < 0) {
    if (errno == EINTR) {
      return;  // the caller polls again, with the deadline it had
    }
    throw TerminalError(kReading, errno);
  }
  if (ready == 0) {
    decode_pending(true);
    return;
  }
  if ((fds[1].revents & POLLIN) != 0) {
    drain_wake_pipe();
  }
  // Bytes still buffered are read before a hang-up is believed; the read after them fails.
  if ((fds[0].revents & POLLIN) != 0) {
    read_input();
  } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    throw TerminalError(kReading, EIO);
  }
}

void EventReader::read_input() {
  std::array<char, kReadSize> buffer;
  const ssize_t count = read(input_fd_, buffer.data(), buffer.size());
  if (count < 0) {
    if (errno == EINTR || errno == EAGAIN) {
      return;
    }
    throw TerminalError(kReading, errno);
  }
  if (count == 0) {
    throw TerminalError(kReading, EIO);  // end of file: the terminal has gone
  }
  pending_.append(buffer.data(), static_cast<std::size_t>(count));
  decode_pending(false);
  if (!pending_.empty()) {
    pending_deadline_ = std::chrono::steady_clock::now() + kSequenceWait;
  }
}

// Any number of signals since the last look make one ResizeEvent.
void EventReader::drain_wake_pipe() {
  std::array<char, 64> buffer;
  while (read(wake_read_fd_, buffer.data(), buffer.size()) > 0) {
  }
  ready_.emplace_back(ResizeEvent{});
}

void EventReader::decode_pending(bool timed_out) {
  const DecodeResult decoded = decode_keys(pending_, timed_out);
  ready_.insert(ready_.end(), decoded.events.begin(), decoded.events.end());
  pending_.erase(0, decoded.consumed);
}

int EventReader::poll_timeout_ms() const {
  if (pending_.empty()) {
    return -1;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending_deadline_ -
                                                                 std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace wrenix::term
