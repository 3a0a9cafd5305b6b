/*
 * Starts a program on a pseudo-terminal of its own and talks to it as a terminal would. The
 * constructor forks it, send passes it keys, and read polls the master side until the caller's
 * condition holds and the output has then gone quiet. Whatever arrives goes through read_pending,
 * which stamps its time, feeds the emulator and sends the emulator's replies back. child_ holds
 * the process until quit has reaped it; otherwise the destructor kills it.
 */
#include "pty/pty_program.hpp"

#include "e2e/harness/child_environment.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <thread>

namespace wrenix::bench {
namespace {

// Reads errno, so call it straight after the failed call.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Clamped at 0 because poll takes a negative timeout as waiting for ever.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& argv, int cols, int rows,
                       const std::vector<std::string>& extra_environment)
    : screen_(cols, rows) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = e2e::child_environment();
  for (const std::string& entry : extra_environment) {
    // The name keeps its '=', so "TERM=xterm" replaces "TERM=..." but leaves "TERMINFO=..." alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
    environment.push_back(entry);
  }
  const std::vector<char*> argv_pointers = e2e::pointers_to(arguments);
  const std::vector<char*> envp = e2e::pointers_to(environment);
  winsize size{.ws_row = static_cast<unsigned short>(rows),
               .ws_col = static_cast<unsigned short>(cols),
               .ws_xpixel = 0,
               .ws_ypixel = 0};
  // Taken before the fork, so start-up times include the fork and the exec.
  started_ = Clock::now();
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) {
    fail("forkpty");
  }
  if (child_ == 0) {
    execve(argv_pointers[0], argv_pointers.data(), envp.data());
    _exit(127);
  }
  // read_pending reads until EAGAIN; on a blocking descriptor its last read would hang.
  if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) < 0) {
    fail("fcntl");
  }
}

PtyProgram::~PtyProgram() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  close(master_);
}

void PtyProgram::send(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno != EINTR && errno != EAGAIN) {
      fail("writing to the pseudo-terminal");
    }
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
}

// The last switch in the chunk wins; a chunk with neither leaves the mode as it was.
void PtyProgram::track_cursor_key_mode(std::string_view bytes) {
  const std::size_t set = bytes.rfind("\x1b[?1h");
  const std::size_t reset = bytes.rfind("\x1b[?1l");
  if (set != std::string_view::npos || reset != std::string_view::npos) {
    application_cursor_keys_ =
        set != std::string_view::npos && (reset == std::string_view::npos || set > reset);
  }
}

bool PtyProgram::read_pending(Output& output) {
  std::array<char, 65536> chunk{};
  for (;;) {
    const ssize_t n = ::read(master_, chunk.data(), chunk.size());
    if (n > 0) {
      // Stamped before the emulator parses the chunk, so that parsing it does not count in its
      // arrival time.
      const auto now = Clock::now();
      if (output.bytes.empty()) {
        output.first = now;
      }
      output.last = now;
      const std::string_view bytes(chunk.data(), static_cast<std::size_t>(n));
      output.bytes += bytes;
      screen_.feed(bytes);
      track_cursor_key_mode(bytes);
      // Answered inside the loop, since a program may wait for the reply before it draws on.
      if (const std::string replies = screen_.take_replies(); !replies.empty()) {
        send(replies);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // EAGAIN: nothing more for now; 0 or EIO: the program has closed the terminal.
    return n < 0 && errno == EAGAIN;
  }
}

Output PtyProgram::read(const Completion& completion) {
  Output output;
  const Clock::time_point deadline = Clock::now() + completion.timeout;
  bool done = false;
  pollfd entry{.fd = master_, .events = POLLIN, .revents = 0};
  for (;;) {
    // The deadline bounds only the wait for `done`. After that each arrival restarts the quiet
    // wait: with 30 ms, a byte 25 ms after `done` moves the return to about 55 ms, while
    // output.last stays at 25.
    const int wait =
        done ? static_cast<int>(completion.quiet.count()) : milliseconds_until(deadline);
    const int ready = poll(&entry, 1, wait);
    if (ready < 0 && errno != EINTR) {
      fail("poll");
    }
    if (ready == 0) {
      output.complete = done;
      return output;
    }
    if (ready > 0 && !read_pending(output)) {
      output.complete = done;
      return output;
    }
    done = done || completion.done(screen_, output.bytes);
    if (!done && Clock::now() >= deadline) {
      return output;
    }
  }
}

std::size_t PtyProgram::peak_rss() const {
  std::ifstream status("/proc/" + std::to_string(child_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      // The rest of the line is a number in kB: stoull skips the blanks before it and stops at the
      // unit.
      return std::stoull(line.substr(6)) * 1024;
    }
  }
  return 0;
}

void PtyProgram::quit(std::string_view bytes, std::chrono::milliseconds timeout) {
  send(bytes);
  const Clock::time_point deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    Output ignored;
    // Drained while waiting, because a program blocked on a full terminal buffer could not exit.
    read_pending(ignored);
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      // Tells the destructor that there is nothing left to kill; after a timeout child_ stays set
      // and the destructor does it.
      child_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace wrenix::bench
