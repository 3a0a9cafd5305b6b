#pragma once

#include <signal.h>

#include <cstdint>
#include <vector>

#include "file/file_descriptor.hpp"

namespace wrenix::term {

// The handlers of the signals the main loop answers (handled_signals: ending, stop, continue
// and resize; SIGPIPE and SIGXFSZ ignored for the rest of the process's life, so a write to a
// closed terminal fails with EPIPE and one beyond the file-size limit with EFBIG instead) and
// the self-pipes they write to. Each handler only records its signal and writes one byte to
// the wake pipe, so a blocking poll on it wakes up; the main loop then does the work. An
// ending signal also writes to the ending pipe, which is never emptied: every later wait for
// the terminal to take output watches it and ends at once, and holds the ending signals and
// SIGPIPE from its return on: later ones wait, blocked. An ending signal that was ignored when
// the program started (as under nohup) stays ignored. Signals 32 and 33, which no program can
// handle, are blocked while the watch lives. Destroying the watch puts every previous action
// back but the ignored ones and, unless the run is ending (hold_ending_signals), the signal mask as
// it was found.
class SignalWatch {
 public:
  // Throws TerminalError("making the signal pipes", errno) or TerminalError("handling
  // SIGTERM", errno) and the like.
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The descriptor to poll: readable once a watched signal has arrived.
  int wake_fd() const { return wake_read_.get(); }
  // Readable from the first ending signal on, for as long as the watch lives.
  int ending_fd() const { return ending_read_.get(); }
  // Whether a signal arrived that take() has not yet handed out.
  static bool pending();
  // Whether an ending signal arrived since the watch was made, handed out or not.
  static bool ending_arrived();
  // Empties the wake pipe and hands out the signals that arrived since the last call, each
  // once, in the order of handled_signals.
  std::vector<int> take() const;
  // Drops a signal that arrived and is already answered, so that take() does not hand it out.
  static void forget(int signal);

 private:
  struct Installed {
    int signal;
    struct sigaction previous;
  };
  void install(int signal, const struct sigaction& action);
  void restore_all();

  // Closed after the handlers stopped writing to them (restore_all).
  file::FileDescriptor wake_read_{-1};
  file::FileDescriptor wake_write_{-1};
  file::FileDescriptor ending_read_{-1};
  file::FileDescriptor ending_write_{-1};
  int previous_wake_fd_;
  int previous_ending_fd_;
  // Those of signals 32 and 33 that were not blocked before, one bit each.
  std::uint64_t blocked_library_signals_ = 0;
  // The signal mask found, for the signals an ending signal holds.
  sigset_t mask_before_{};
  std::vector<Installed> installed_;
};

// The run is ending (an ending signal, a terminal failure): from now until the process ends,
// the ending signals and SIGPIPE wait, signals 32 and 33 too, so that none can cut the
// teardown short (the terminal's settings, the message about the edits) nor name another
// ending in the exit status. Nothing lets them through again: a run ended by a failure exits
// with its status, and die_of_signal lets through only the signal that ended the run.
void hold_ending_signals();

// Ends the process by the default action of an ending signal, so that its parent sees which
// signal it was, even while the ending signals are held. Returns only if that action did not
// end the process.
void die_of_signal(int signal);

// Stops the process as a terminal stop would, even in an orphaned process group (where the
// kernel discards SIGTSTP's default stop); returns once the process is continued.
void stop_process();

}  // namespace wrenix::term
