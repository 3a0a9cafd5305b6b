#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <vector>

namespace wrenix::term {

// The signals the editor answers through its main loop, in the order the loop should see
// them when several are pending: the ending ones first.
inline constexpr std::array ending_signals{SIGTERM, SIGINT,  SIGQUIT,   SIGHUP,  SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// The handlers of the run's signals and the self-pipe they write to. Each handler only
// records its signal and writes one byte to the pipe, so a blocking poll on the pipe wakes up;
// the main loop then does the work. Watched: SIGWINCH, SIGTSTP, SIGCONT and the ending
// signals (except those ignored when the program started, as under nohup). SIGPIPE is
// ignored, so a write to a closed terminal fails with EPIPE instead. Destroying the watch
// puts every previous action back.
class SignalWatch {
 public:
  // Throws TerminalError("watching the terminal size", errno).
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The descriptor to poll: readable once a watched signal has arrived.
  int wake_fd() const { return wake_read_fd_; }
  // Whether a signal arrived that take() has not yet handed out.
  static bool pending();
  // Empties the pipe and hands out the signals that arrived since the last call, each once,
  // ending signals first, then SIGTSTP, SIGCONT and SIGWINCH.
  std::vector<int> take() const;
  // Drops a signal that arrived and is already answered, so that take() does not hand it out.
  static void forget(int signal);

 private:
  struct Installed {
    int signal;
    struct sigaction previous;
  };
  void install(int signal, void (*handler)(int));
  void restore_all();

  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  int previous_wake_fd_ = -1;
  std::vector<Installed> installed_;
};

// Ends the process by the default action of an ending signal, so that its parent sees which
// signal it was. Returns only if that action did not end the process.
void die_of_signal(int signal);

// Stops the process as a terminal stop would, even in an orphaned process group (where the
// kernel discards SIGTSTP's default stop); returns once the process is continued.
void stop_process();

}  // namespace wrenix::term
