#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness/virtual_screen.hpp"

namespace wrenix::e2e {

inline constexpr std::chrono::milliseconds default_patience{5000};

// Where one of the child's standard streams leads.
enum class Stream { Terminal, DevNull };

struct SessionOptions {
  std::vector<std::string> arguments;  // argv, the program first
  std::string working_directory = ".";
  int cols = 80;
  int rows = 24;
  Stream stdin_stream = Stream::Terminal;
  Stream stdout_stream = Stream::Terminal;
  // Standard error on the terminal too, instead of the session's pipe (error_output()).
  bool error_to_terminal = false;
  // As under nohup: a hang-up then reaches the program only through its reads and writes.
  bool ignore_hangup = false;
  // The most descriptors the program may have open (RLIMIT_NOFILE), from its first instruction.
  std::optional<rlim_t> open_files_limit;
  // "NAME=value" entries that replace or add to the child's environment.
  std::vector<std::string> environment;
};

struct ExitStatus {
  std::optional<int> code;    // set when the child exited
  std::optional<int> signal;  // set when a signal ended it
};

std::string describe(const ExitStatus& status);

// A program running in a pseudo-terminal, its output fed into a VirtualScreen. Its standard
// error goes to a pipe of its own unless asked otherwise, so messages can be read apart from
// the screen.
class PtySession {
 public:
  explicit PtySession(const SessionOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view bytes);
  // Reads the program's output until `done` holds. `done` is tested only when no output is
  // pending and the cursor is shown, which is how each frame of the editor ends; a condition
  // that includes the cursor's place therefore never sees half a frame.
  bool wait_until(const std::function<bool(const VirtualScreen&)>& done,
                  std::chrono::milliseconds timeout = default_patience);
  // The new size reaches the program as SIGWINCH, sent by the kernel.
  void resize(int cols, int rows);
  // The same, leaving the screen that reads the output at its size: for sizes no emulator
  // could hold.
  void resize_terminal_only(int cols, int rows) const;
  // Hangs the terminal up, as when a terminal window is closed.
  void close_master();
  // Closes the pipe standard error goes to: a write to it then fails, as when its reader has
  // gone (`wrenix doc.txt 2>&1 | head -1`).
  void close_error_output();
  // Keeps reading the output meanwhile, so the last bytes reach the screen.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = default_patience);
  // Reads nothing meanwhile, as a terminal that stopped reading.
  std::optional<ExitStatus> wait_exit_unread(std::chrono::milliseconds timeout);

  const VirtualScreen& screen() const { return screen_; }
  pid_t pid() const { return child_; }
  // Sends the program a signal, as `kill` would.
  void signal(int number) const;
  const std::string& output() const { return output_; }
  // How many bytes of output wait to be read.
  int unread_output() const;
  const std::string& error_output() const { return error_output_; }
  const termios& termios_at_start() const { return termios_at_start_; }
  // The terminal's settings now, read through the master (which shares them on Linux).
  termios termios_now() const;
  // The screen, the cursor and the standard error so far: for failure messages.
  std::string describe() const;

 private:
  // Waits up to `timeout` for output and reads all that is pending. False when nothing came.
  bool pump(std::chrono::milliseconds timeout);
  bool read_available(int fd, std::string& into);
  // Notes the child's end if it has come.
  void reap();
  void write_all(std::string_view bytes);

  VirtualScreen screen_;
  int master_ = -1;
  bool master_readable_ = true;
  int error_pipe_ = -1;
  pid_t child_ = -1;
  std::optional<ExitStatus> exit_status_;
  termios termios_at_start_{};
  std::string output_;
  std::string error_output_;
};

// Differences between two terminal settings, empty when they are the same.
std::string termios_difference(const termios& expected, const termios& actual);

}  // namespace wrenix::e2e
