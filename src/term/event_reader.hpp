#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "term/key_decoder.hpp"
#include "term/key_event.hpp"
#include "term/signal_watch.hpp"

namespace wrenix::term {

// The blocking read of the next terminal event: key presses decoded from the terminal's
// bytes, a ResizeEvent whenever SIGWINCH arrives and a SignalEvent for the other watched
// signals. Constructing it installs the signal handlers (see SignalWatch).
class EventReader {
 public:
  // Throws TerminalError if the pipes or the handlers cannot be set up (see SignalWatch).
  explicit EventReader(int input_fd);

  // Readable from the first ending signal on: what every wait for the terminal to take
  // output watches too.
  int ending_fd() const { return signals_.ending_fd(); }

  // Work done while waiting for input, after the frame is out: called before each wait with the
  // time, it does what is due and says when it is next due, if ever.
  using Clock = std::chrono::steady_clock;
  using IdleWork = std::function<std::optional<Clock::time_point>(Clock::time_point now)>;
  void set_idle_work(IdleWork work) { idle_work_ = std::move(work); }

  // Blocks until the next event. A signal that has arrived comes before keys already read.
  // A hang-up (read returning 0, EIO, POLLHUP/POLLERR, or SIGHUP on a terminal that has hung
  // up) throws TerminalError("reading the terminal", errno or EIO); EINTR is retried.
  Event next_event();

 private:
  void read_more();
  void read_input();
  void take_signals();
  void throw_if_hung_up() const;
  void take_keys(const std::vector<KeyEvent>& keys);
  int poll_timeout_ms();

  int input_fd_;
  SignalWatch signals_;
  KeyDecoder decoder_;
  std::deque<Event> ready_;
  IdleWork idle_work_;
};

}  // namespace wrenix::term
