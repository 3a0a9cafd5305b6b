#include "term/signal_watch.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/syscall.h>
#include <ucontext.h>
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

// Set by hold_ending_signals: the run is ending, and what is held stays held until the process
// ends.
bool holding = false;

// What an ending signal holds: every ending signal, and SIGPIPE (once the watch has put its
// default action back, a message to a standard error nobody reads any more would end the
// process by it; held, the write fails with EPIPE). Set before the handlers are installed.
sigset_t held_set;

// One bit per signal, as the kernel's own signal set has it.
SignalBits bit(int signal) {
  return SignalBits{1} << static_cast<unsigned>(signal - 1);
}

// The C library keeps these for its threads (cancellation, and set*id calls made on every
// thread): sigaction refuses them and sigprocmask silently leaves them out of a set, so a
// `kill -32` would end the process by their default action, terminal raw. Only the system
// call itself blocks them; the editor starts no thread, so nothing of its own needs them.
constexpr std::array library_signals{32, 33};

// Blocks the library's signals; returns those that this blocked. Where the call fails
// (a filter that forbids it), they are left as they are.
SignalBits block_library_signals() {
  SignalBits set = 0;
  for (const int signal : library_signals) {
    set |= bit(signal);
  }
  SignalBits before = 0;
  if (syscall(SYS_rt_sigprocmask, SIG_BLOCK, &set, &before, sizeof set) != 0) {
    return 0;
  }
  return set & ~before;
}

void unblock(SignalBits set) {
  if (set != 0) {
    syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &set, nullptr, sizeof set);
  }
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

// The hold begins here, as the handler returns, rather than when the main loop answers: a
// flood of ending signals (a user holding keys that kill, a script) would otherwise keep the
// process in this handler and the loop from ever getting there.
void on_ending_signal(int signal, siginfo_t* /*info*/, void* context) {
  const int saved_errno = errno;
  ending_seen.store(true);
  arrived.fetch_or(bit(signal));
  wake(handler_wake_fd);
  wake(handler_ending_fd);
  sigset_t& mask_on_return = static_cast<ucontext_t*>(context)->uc_sigmask;
  for (int held = 1; held < NSIG; ++held) {
    if (sigismember(&held_set, held) == 1) {
      sigaddset(&mask_on_return, held);
    }
  }
  errno = saved_errno;
}

struct sigaction plain_action(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

bool ignored_at_start(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

sigset_t ending_and_pipe_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const HandledSignal& row : handled_signals()) {
    if (row.kind == SignalClass::Ending) {
      sigaddset(&set, row.signal);
    }
  }
  sigaddset(&set, SIGPIPE);
  return set;
}

void make_pipe(file::FileDescriptor& read_end, file::FileDescriptor& write_end) {
  std::array<int, 2> pipe_fds{};
  if (pipe2(pipe_fds.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    throw TerminalError("making the signal pipes", errno);
  }
  read_end = file::FileDescriptor(pipe_fds[0]);
  write_end = file::FileDescriptor(pipe_fds[1]);
}

}  // namespace

SignalWatch::SignalWatch()
    : previous_wake_fd_(handler_wake_fd), previous_ending_fd_(handler_ending_fd) {
  try {
    blocked_library_signals_ = block_library_signals();
    make_pipe(wake_read_, wake_write_);
    make_pipe(ending_read_, ending_write_);
    handler_wake_fd = wake_write_.get();
    handler_ending_fd = ending_write_.get();
    ending_seen.store(false);
    holding = false;
    held_set = ending_and_pipe_set();
    sigprocmask(SIG_BLOCK, nullptr, &mask_before_);
    const struct sigaction ignored = plain_action(SIG_IGN, 0);
    for (const HandledSignal& row : handled_signals()) {
      switch (row.kind) {
        case SignalClass::Ending:
          if (!ignored_at_start(row.signal)) {
            struct sigaction action {};
            action.sa_sigaction = on_ending_signal;
            action.sa_mask = held_set;  // and no other ending signal interrupts it
            // Not restarted: a blocking write to the terminal that an ending signal
            // interrupts returns, and its loop sees the ending pipe.
            action.sa_flags = SA_SIGINFO;
            install(row.signal, action);
          }
          break;
        case SignalClass::Stop:
        case SignalClass::Continue:
        case SignalClass::Resize:
          // Other blocking calls carry on after the handler; poll() returns EINTR
          // regardless, and a save under way is never cut short.
          install(row.signal, plain_action(on_signal, SA_RESTART));
          break;
        case SignalClass::Ignored:
          // Never put back: the messages written after the terminal is given back must fail
          // as the saves do, not end the process.
          sigaction(row.signal, &ignored, nullptr);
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

void SignalWatch::install(int signal, const struct sigaction& action) {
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
  // Held, the run is ending: nothing sent meanwhile may end it before it has told where the
  // edits went. Otherwise the mask is put back as it was found.
  if (!holding) {
    sigset_t newly_held;
    sigemptyset(&newly_held);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (sigismember(&held_set, signal) == 1 && sigismember(&mask_before_, signal) == 0) {
        sigaddset(&newly_held, signal);
      }
    }
    sigprocmask(SIG_UNBLOCK, &newly_held, nullptr);
    unblock(blocked_library_signals_);
  }
  handler_wake_fd = previous_wake_fd_;
  handler_ending_fd = previous_ending_fd_;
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
  while (read(wake_read_.get(), buffer.data(), buffer.size()) > 0) {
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
  const sigset_t held = ending_and_pipe_set();
  if (sigprocmask(SIG_BLOCK, &held, nullptr) == 0) {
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
