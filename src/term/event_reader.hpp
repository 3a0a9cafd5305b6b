#pragma once

#include <signal.h>

#include <chrono>
#include <deque>
#include <string>

#include "term/key_event.hpp"

namespace wrenix::term {

// The blocking read of the next terminal event: key presses decoded from the terminal's
// bytes, and a ResizeEvent whenever SIGWINCH arrives. Constructing it installs the
// SIGWINCH handler (the program's only one), which just writes a byte to a self-pipe.
class EventReader {
 public:
  // Throws TerminalError("watching the terminal size", errno) if the pipe or the handler
  // cannot be set up.
  explicit EventReader(int input_fd);
  ~EventReader();

  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // Blocks until the next event. A hang-up (read returning 0, EIO, POLLHUP/POLLERR) throws
  // TerminalError("reading the terminal", errno or EIO); EINTR is retried.
  Event next_event();

 private:
  void read_more();
  void read_input();
  void drain_wake_pipe();
  void decode_pending(bool timed_out);
  int poll_timeout_ms() const;

  int input_fd_;
  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  int previous_wake_fd_ = -1;
  struct sigaction previous_action_ {};
  std::string pending_;  // bytes of a sequence not yet complete
  std::chrono::steady_clock::time_point pending_deadline_;
  std::deque<Event> ready_;
};

}  // namespace wrenix::term
