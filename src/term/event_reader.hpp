#pragma once

#include <deque>
#include <string>

#include "term/key_event.hpp"

namespace wrenix::term {

// The blocking read of the next terminal event: key presses decoded from the terminal's
// bytes, and a ResizeEvent whenever SIGWINCH arrives. Constructing it installs the
// SIGWINCH handler (the program's only one), which just writes a byte to a self-pipe.
class EventReader {
 public:
  explicit EventReader(int input_fd);
  ~EventReader();

  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // Blocks until the next event. A hang-up (read returning 0, EIO, POLLHUP/POLLERR) throws
  // TerminalError("reading the terminal", errno or EIO); EINTR is retried.
  Event next_event();

 private:
  void read_more();

  int input_fd_;
  std::string pending_;  // bytes of a sequence not yet complete
  std::deque<Event> ready_;
};

}  // namespace wrenix::term
