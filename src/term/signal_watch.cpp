#include "term/signal_watch.hpp"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include "term/handled_signals.hpp"
#include "term/terminal_error.hpp"

namespace wrenix::term {
namespace {

// One bit per signal number, 1 to 64. Lock-free atomics are safe to touch in a handler; a
// bit can never be lost the way a byte can when the pipe is full.
using SignalBits = std::uint64_t;
static_assert(NSIG - 1 <= 64);
static_assert(std::atomic<SignalBits>::is_always_lock_free);
std::atomic<SignalBits> arrived{0};
std::atomic<bool> ending_seen{false};

// The write ends of the live watch's pipes, for the handlers.
volatile std::sig_atomic_t handler_wake_fd = -1;
volatile std::sig_atomic_t handler_ending_fd = -1;

// The signal mask from before hold_ending_signals, while the hold lasts.
sigset_t mask_before_hold;
bool holding = false;

SignalBits bit(int signal) {
  return SignalBits{1} << static_cast<unsigned>(signal - 1);
}

// A full pipe already holds a pending wake-up, so a failed write loses nothing.
void wake(int fd) {
  const char byte = 'S';
  [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
}

void on_signal(int signal) {
  const int saved_errno = errno;
  arrived.fetch_or(bit(signal));
  wake(handler_wake_fd);
  errno = saved_errno;
}

void on_ending_signal(int signal) {
  const int saved_errno = errno;
  ending_seen.store(true);
  arrived.fetch_or(bit(signal));
  wake(handler_wake_fd);
  wake(handler_ending_fd);
  errno = saved_errno;
}

bool ignored_at_start(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const HandledSignal& row : handled_signals()) {
    if (row.kind == SignalClass::Ending) {
      sigaddset(&set, row.signal);
    }
  }
  return set;
}

void release_ending_signals() {
  if (holding) {
    holding = false;
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
  }
}

void make_pipe(int& read_fd, int& write_fd) {
  std::array<int, 2> pipe_fds{};
  if (pipe2(pipe_fds.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    throw TerminalError("making the signal pipes", errno);
  }
  read_fd = pipe_fds[0];
  write_fd = pipe_fds[1];
}

}  // namespace

SignalWatch::SignalWatch()
    : previous_wake_fd_(handler_wake_fd), previous_ending_fd_(handler_ending_fd) {
  try {
    make_pipe(wake_read_fd_, wake_write_fd_);
    make_pipe(ending_read_fd_, ending_write_fd_);
    handler_wake_fd = wake_write_fd_;
    handler_ending_fd = ending_write_fd_;
    ending_seen.store(false);
    for (const HandledSignal& row : handled_signals()) {
      switch (row.kind) {
        case SignalClass::Ending:
          if (!ignored_at_start(row.signal)) {
            // Not restarted: a blocking write to the terminal that an ending signal
            // interrupts returns, and its loop sees the ending pipe.
            install(row.signal, on_ending_signal, 0);
          }
          break;
        case SignalClass::Stop:
        case SignalClass::Continue:
        case SignalClass::Resize:
          // Other blocking calls carry on after the handler; poll() returns EINTR
          // regardless, and a save under way is never cut short.
          install(row.signal, on_signal, SA_RESTART);
          break;
        case SignalClass::Ignored:
          install(row.signal, SIG_IGN, 0);
          break;
        case SignalClass::Crash:
          break;  // the crash guard's
      }
    }
  } catch (...) {
    restore_all();
    throw;
  }
}

SignalWatch::~SignalWatch() {
  restore_all();
}

void SignalWatch::install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  Installed entry{signal, {}};
  if (sigaction(signal, &action, &entry.previous) != 0) {
    const char* name = sigabbrev_np(signal);  // none for the real-time signals
    throw TerminalError(name != nullptr ? std::string("handling SIG") + name
                                        : "handling signal " + std::to_string(signal),
                        errno);
  }
  installed_.push_back(entry);
}

void SignalWatch::restore_all() {
  for (const Installed& entry : installed_) {
    sigaction(entry.signal, &entry.previous, nullptr);
  }
  installed_.clear();
  release_ending_signals();
  handler_wake_fd = previous_wake_fd_;
  handler_ending_fd = previous_ending_fd_;
  for (const int fd : {wake_read_fd_, wake_write_fd_, ending_read_fd_, ending_write_fd_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

bool SignalWatch::pending() {
  return arrived.load() != 0;
}

bool SignalWatch::ending_arrived() {
  return ending_seen.load();
}

void SignalWatch::forget(int signal) {
  arrived.fetch_and(~bit(signal));
}

std::vector<int> SignalWatch::take() const {
  std::array<char, 64> buffer;
  while (read(wake_read_fd_, buffer.data(), buffer.size()) > 0) {
  }
  const SignalBits signals = arrived.exchange(0);
  std::vector<int> taken;
  for (const HandledSignal& row : handled_signals()) {
    if ((signals & bit(row.signal)) != 0) {
      taken.push_back(row.signal);
    }
  }
  return taken;
}

void hold_ending_signals() {
  if (holding) {
    return;
  }
  const sigset_t ending = ending_set();
  if (sigprocmask(SIG_BLOCK, &ending, &mask_before_hold) == 0) {
    holding = true;
  }
}

void die_of_signal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal);
}

void stop_process() {
  raise(SIGSTOP);
}

}  // namespace wrenix::term
