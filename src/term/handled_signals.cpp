/*
 * Sorts the signals a process can catch into classes by what should follow them, in one table
 * built on the first call and shared by every later one.
 */
#include "term/handled_signals.hpp"

#include <csignal>
#include <vector>

namespace wrenix::term {

std::span<const HandledSignal> handled_signals() {
  using enum SignalClass;
  // The first call allocates, so it must not come from inside a signal handler; later calls only
  // view the finished table, which is never changed.
  static const std::vector<HandledSignal> table = [] {
    std::vector<HandledSignal> rows{
        {SIGTERM, Ending},   {SIGINT, Ending},  {SIGQUIT, Ending}, {SIGHUP, Ending},
        {SIGUSR1, Ending},   {SIGUSR2, Ending}, {SIGALRM, Ending}, {SIGVTALRM, Ending},
        {SIGPROF, Ending},   {SIGXCPU, Ending}, {SIGPWR, Ending},  {SIGIO, Ending},
        {SIGSTKFLT, Ending},
    };
    // The C library decides at run time which real-time signals are left to programs.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
      // Both ends are included: a range of 34 to 64 adds 31 rows.
      rows.push_back({signal, Ending});
    }
    // With SIGPIPE or SIGXFSZ ignored, the write fails with EPIPE or EFBIG instead of killing the
    // process.
    rows.insert(rows.end(), {
                                {SIGTSTP, Stop},
                                {SIGCONT, Continue},
                                {SIGWINCH, Resize},
                                {SIGPIPE, Ignored},
                                {SIGXFSZ, Ignored},
                                {SIGSEGV, Crash},
                                {SIGBUS, Crash},
                                {SIGFPE, Crash},
                                {SIGILL, Crash},
                                {SIGABRT, Crash},
                                {SIGSYS, Crash},
                                {SIGTRAP, Crash},
                            });
    return rows;
  }();
  return table;
}

}  // namespace wrenix::term
