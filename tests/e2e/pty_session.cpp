/*
 * Starts a program on the far side of a pseudo-terminal and drives it as a terminal would. The
 * constructor builds the argument and environment lists, forks, and keeps the master and the read
 * end of a standard-error pipe. Waiting goes through pump, which polls both descriptors, appends
 * what arrives to the stored output, feeds the screen and writes the screen's replies back.
 * Sending uses the same pump when the terminal's input is full, so neither side blocks the other.
 * The child's end is noted separately by waitpid and kept in exit_status_.
 */
#include "e2e/pty_session.hpp"

#include "e2e/harness/child_environment.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace wrenix::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

[[noreturn]] void fail(const char* what) {
  // Reads errno, so it must be called straight after the failing call, before anything else can
  // change it.
  throw std::system_error(errno, std::generic_category(), what);
}

// Runs in the forked child, so only async-signal-safe calls until exec.
[[noreturn]] void exec_child(const SessionOptions& options, int slave, int error_pipe,
                             char* const* argv, char* const* envp) {
  const int null_device = open("/dev/null", O_RDWR);
  const auto stream_fd = [&](Stream stream) {
    return stream == Stream::Terminal ? slave : null_device;
  };
  // The order matters: only a session leader can take a controlling terminal, so setsid comes
  // before TIOCSCTTY. dup2 clears close-on-exec on the copy, so descriptor 2 survives execve while
  // the pipe's original write end does not.
  if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) < 0 || null_device < 0 ||
      dup2(stream_fd(options.stdin_stream), STDIN_FILENO) < 0 ||
      dup2(stream_fd(options.stdout_stream), STDOUT_FILENO) < 0 ||
      dup2(options.error_to_terminal ? slave : error_pipe, STDERR_FILENO) < 0 ||
      chdir(options.working_directory.c_str()) < 0) {
    // The parent sees a failed setup only as exit status 127. _exit skips the exit handlers and
    // stdio buffers copied from the test runner.
    _exit(127);
  }
  if (options.ignore_hangup) {
    // An ignored signal stays ignored across execve, whereas a handler would be reset.
    signal(SIGHUP, SIG_IGN);
  }
  close(slave);
  close(null_device);
  if (options.open_files_limit) {
    // Whatever the test runner left open would count against the limit.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    const rlimit limit{.rlim_cur = *options.open_files_limit,
                       .rlim_max = *options.open_files_limit};
    if (setrlimit(RLIMIT_NOFILE, &limit) < 0) {
      _exit(127);
    }
  }
  execve(argv[0], argv, envp);
  _exit(127);
}

void set_nonblocking(int fd) {
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) {
    fail("fcntl");
  }
}

}  // namespace

std::string describe(const ExitStatus& status) {
  if (status.code) {
    return "exit status " + std::to_string(*status.code);
  }
  return "killed by signal " + std::to_string(status.signal.value_or(0));
}

PtySession::PtySession(const SessionOptions& options) : screen_(options.cols, options.rows) {
  winsize size{.ws_row = static_cast<unsigned short>(options.rows),
               .ws_col = static_cast<unsigned short>(options.cols)};
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) < 0) {
    fail("openpty");
  }
  // The child must not hold the master, or closing it here would not hang the terminal up.
  int error_pipe[2];
  if (fcntl(master_, F_SETFD, FD_CLOEXEC) < 0 || tcgetattr(master_, &termios_at_start_) < 0 ||
      pipe2(error_pipe, O_CLOEXEC) < 0) {
    fail("setting up the pseudo-terminal");
  }
  // Both lists are complete before the fork, since building them allocates memory, which the child
  // may not do before exec.
  auto arguments = options.arguments;
  auto environment = child_environment();
  for (const std::string& entry : options.environment) {
    // The name keeps its '=', so an entry "PATH=/bin" removes "PATH=..." but leaves
    // "PATH_EXTRA=..." alone. When two entries share a name, the later one wins.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
    environment.push_back(entry);
  }
  const auto argv = pointers_to(arguments);
  const auto envp = pointers_to(environment);
  child_ = fork();
  if (child_ < 0) {
    fail("fork");
  }
  if (child_ == 0) {
    exec_child(options, slave, error_pipe[1], argv.data(), envp.data());
  }
  // The parent must give up its copies of the child's ends. While it held them, the master would
  // not report EIO nor the pipe end of file after the child has gone, and wait_exit would run to
  // its timeout.
  close(slave);
  close(error_pipe[1]);
  error_pipe_ = error_pipe[0];
  // read_available reads until EAGAIN and write_all takes EAGAIN as its cue to pump; on a blocking
  // descriptor both could hang.
  set_nonblocking(master_);
  set_nonblocking(error_pipe_);
}

PtySession::~PtySession() {
  // A child already reaped is not signalled, as its process number may belong to another process
  // by now. Otherwise SIGKILL comes first, so that the blocking waitpid ends and leaves no zombie.
  if (!exit_status_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) {
    close(master_);
  }
  if (error_pipe_ >= 0) {
    close(error_pipe_);
  }
}

void PtySession::send(std::string_view bytes) {
  write_all(bytes);
}

bool PtySession::wait_until(const std::function<bool(const VirtualScreen&)>& done,
                            milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    while (pump(milliseconds{0})) {
    }
    // Tested before the deadline is looked at, so a timeout of zero still gets one check of what
    // has already arrived.
    if (screen_.cursor().visible && done(screen_)) {
      return true;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // With both descriptors at their end nothing can change the screen any more, so waiting out
    // the timeout would be pointless.
    if (left <= milliseconds{0} || (!master_readable_ && error_pipe_ < 0)) {
      return false;
    }
    pump(left);
  }
}

void PtySession::signal(int number) const {
  if (kill(child_, number) < 0) {
    fail("kill");
  }
}

void PtySession::resize(int cols, int rows) {
  // Goes first because it throws on failure, which leaves the screen at the size the terminal
  // still has.
  resize_terminal_only(cols, rows);
  screen_.resize(cols, rows);
}

void PtySession::resize_terminal_only(int cols, int rows) const {
  const winsize size{.ws_row = static_cast<unsigned short>(rows),
                     .ws_col = static_cast<unsigned short>(cols)};
  if (ioctl(master_, TIOCSWINSZ, &size) < 0) {
    fail("TIOCSWINSZ");
  }
}

void PtySession::close_master() {
  close(master_);
  // The -1 stops the destructor from closing the number again, and the cleared flag takes the
  // master out of pump and lets wait_exit finish. Sending or resizing after this throws.
  master_ = -1;
  master_readable_ = false;
}

void PtySession::close_error_output() {
  close(error_pipe_);
  error_pipe_ = -1;
}

std::optional<ExitStatus> PtySession::wait_exit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    reap();
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // An exit alone is not enough: output may still be buffered, so both descriptors must reach
    // their end too. At the deadline the status is returned even if a descriptor is still open,
    // and is empty if the child is still running.
    if ((exit_status_ && !master_readable_ && error_pipe_ < 0) || left <= milliseconds{0}) {
      return exit_status_;
    }
    // Short slices: the child's end is learnt from waitpid, not from a descriptor.
    pump(std::min(left, milliseconds{20}));
  }
}

std::optional<ExitStatus> PtySession::wait_exit_unread(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (reap(); !exit_status_ && Clock::now() < deadline; reap()) {
    std::this_thread::sleep_for(milliseconds{5});
  }
  return exit_status_;
}

void PtySession::reap() {
  int status = 0;
  // WNOHANG returns 0 while the child runs. Once a status is stored, waitpid is not called again,
  // because a child can be reaped only once.
  if (!exit_status_ && waitpid(child_, &status, WNOHANG) == child_) {
    // Without WUNTRACED, stops are not reported, so a child that did not exit was killed: exit(3)
    // gives code 3, SIGKILL gives signal 9.
    exit_status_ = WIFEXITED(status) ? ExitStatus{.code = WEXITSTATUS(status)}
                                     : ExitStatus{.signal = WTERMSIG(status)};
  }
}

int PtySession::unread_output() const {
  int count = 0;
  if (ioctl(master_, FIONREAD, &count) < 0) {
    fail("FIONREAD");
  }
  return count;
}

termios PtySession::termios_now() const {
  termios settings{};
  if (tcgetattr(master_, &settings) < 0) {
    fail("tcgetattr");
  }
  return settings;
}

std::string PtySession::describe() const {
  std::string text = screen_.describe();
  text += "standard error: \"" + error_output_ + "\"\n";
  // The namespace is spelled out because the member describe hides the free function.
  text += exit_status_ ? e2e::describe(*exit_status_) + "\n" : "still running\n";
  return text;
}

bool PtySession::pump(milliseconds timeout) {
  pollfd fds[2];
  nfds_t count = 0;
  // Ended descriptors are left out, since poll would report their hang-up at once each time and
  // turn the callers' waits into busy loops.
  if (master_readable_) {
    fds[count++] = pollfd{.fd = master_, .events = POLLIN};
  }
  if (error_pipe_ >= 0) {
    fds[count++] = pollfd{.fd = error_pipe_, .events = POLLIN};
  }
  // A poll interrupted by a signal also counts as nothing read; the callers loop and check their
  // own deadlines.
  if (count == 0 || poll(fds, count, static_cast<int>(timeout.count())) <= 0) {
    return false;
  }
  bool got_any = false;
  for (nfds_t i = 0; i < count; ++i) {
    // Tests for any event, not just POLLIN, because a hang-up may come as POLLHUP alone and the
    // read is what discovers the end.
    if (fds[i].revents == 0) {
      continue;
    }
    if (fds[i].fd == master_) {
      const auto before = output_.size();
      master_readable_ = read_available(master_, output_);
      // Only the new bytes are fed, as output_ keeps everything since the start.
      screen_.feed(std::string_view(output_).substr(before));
      got_any = got_any || output_.size() > before;
      if (master_readable_) {
        write_all(screen_.take_replies());
      }
    } else {
      const auto before = error_output_.size();
      if (!read_available(error_pipe_, error_output_)) {
        close(error_pipe_);
        error_pipe_ = -1;
      }
      // An end of file without bytes does not count as output.
      got_any = got_any || error_output_.size() > before;
    }
  }
  return got_any;
}

// Appends what can be read now; false once the other side has gone (end of file, or EIO on a
// master whose terminal has no one left on its other side).
bool PtySession::read_available(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      // Only EAGAIN means drained but still open.
      return count < 0 && errno == EAGAIN;
    }
  }
}

void PtySession::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(master_, bytes.data(), bytes.size());
    if (count > 0) {
      // A write may be partial: if 4 of 10 bytes are taken, the loop goes on with the other 6.
      bytes.remove_prefix(static_cast<size_t>(count));
    } else if (count < 0 && errno == EAGAIN) {
      // The program is busy writing; reading its output lets it go on and read our input.
      pump(milliseconds{10});
    } else if (count < 0 && errno != EINTR) {
      fail("writing to the pseudo-terminal");
    }
  }
}

std::string termios_difference(const termios& expected, const termios& actual) {
  std::string difference;
  const auto compare = [&](const char* name, unsigned long want, unsigned long got) {
    if (want != got) {
      char line[96];
      std::snprintf(line, sizeof line, "%s: expected %#lx, got %#lx\n", name, want, got);
      difference += line;
    }
  };
  // Compared field by field, so that each difference is named: 0x1 against 0 reads "c_iflag:
  // expected 0x1, got 0".
  compare("c_iflag", expected.c_iflag, actual.c_iflag);
  compare("c_oflag", expected.c_oflag, actual.c_oflag);
  compare("c_cflag", expected.c_cflag, actual.c_cflag);
  compare("c_lflag", expected.c_lflag, actual.c_lflag);
  compare("input speed", cfgetispeed(&expected), cfgetispeed(&actual));
  compare("output speed", cfgetospeed(&expected), cfgetospeed(&actual));
  for (int i = 0; i < NCCS; ++i) {
    const std::string name = "c_cc[" + std::to_string(i) + "]";
    compare(name.c_str(), expected.c_cc[i], actual.c_cc[i]);
  }
  return difference;
}

}  // namespace wrenix::e2e
