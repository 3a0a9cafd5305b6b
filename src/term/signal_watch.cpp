#include "term/signal_watch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "term/terminal_error.hpp"

namespace wrenix::term {
namespace {

constexpr const char* watching_operation = "watching the terminal size";

// The order take() hands signals out in.
constexpr std::array hand_out_order{SIGTERM,   SIGINT,  SIGQUIT, SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM,
                                    SIGVTALRM, SIGPROF, SIGXCPU, SIGTSTP, SIGCONT, SIGWINCH};
static_assert(SIGXCPU < 64 && SIGWINCH < 64 && SIGVTALRM < 64);

// One bit per signal number. Lock-free atomics are safe to touch in a handler; a bit can
// never be lost the way a byte can when the pipe is full.
std::atomic<std::uint64_t> arrived{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// The write end of the live watch's self-pipe, for the handlers.
volatile std::sig_atomic_t handler_wake_fd = -1;

std::uint64_t bit(int signal) {
  return std::uint64_t{1} << static_cast<unsigned>(signal);
}

void on_signal(int signal) {
  const int saved_errno = errno;
  arrived.fetch_or(bit(signal));
  const char byte = 'S';
  // A full pipe already holds a pending wake-up, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(handler_wake_fd, &byte, 1);
  errno = saved_errno;
}

bool ignored_at_start(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

SignalWatch::SignalWatch() {
  std::array<int, 2> pipe_fds{};
  if (pipe2(pipe_fds.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    throw TerminalError(watching_operation, errno);
  }
  wake_read_fd_ = pipe_fds[0];
  wake_write_fd_ = pipe_fds[1];
  previous_wake_fd_ = handler_wake_fd;
  handler_wake_fd = wake_write_fd_;
  try {
    install(SIGWINCH, on_signal);
    install(SIGTSTP, on_signal);
    install(SIGCONT, on_signal);
    for (const int signal : ending_signals) {
      if (!ignored_at_start(signal)) {
        install(signal, on_signal);
      }
    }
    install(SIGPIPE, SIG_IGN);
  } catch (...) {
    restore_all();
    throw;
  }
}

SignalWatch::~SignalWatch() {
  restore_all();
}

void SignalWatch::install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Other blocking calls carry on after the handler; poll() returns EINTR regardless, and a
  // save under way is never cut short.
  action.sa_flags = SA_RESTART;
  Installed entry{signal, {}};
  if (sigaction(signal, &action, &entry.previous) != 0) {
    throw TerminalError(watching_operation, errno);
  }
  installed_.push_back(entry);
}

void SignalWatch::restore_all() {
  for (const Installed& entry : installed_) {
    sigaction(entry.signal, &entry.previous, nullptr);
  }
  installed_.clear();
  handler_wake_fd = previous_wake_fd_;
  close(wake_read_fd_);
  close(wake_write_fd_);
}

bool SignalWatch::pending() {
  return arrived.load() != 0;
}

void SignalWatch::forget(int signal) {
  arrived.fetch_and(~bit(signal));
}

std::vector<int> SignalWatch::take() const {
  std::array<char, 64> buffer;
  while (read(wake_read_fd_, buffer.data(), buffer.size()) > 0) {
  }
  const std::uint64_t signals = arrived.exchange(0);
  std::vector<int> taken;
  for (const int signal : hand_out_order) {
    if ((signals & bit(signal)) != 0) {
      taken.push_back(signal);
    }
  }
  return taken;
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
