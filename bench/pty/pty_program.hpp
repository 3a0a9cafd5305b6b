#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness/virtual_screen.hpp"

namespace wrenix::bench {

using Clock = std::chrono::steady_clock;

// What a program wrote in answer to something, and when it arrived.
struct Output {
  std::string bytes;
  Clock::time_point first{};  // arrival of the first byte
  Clock::time_point last{};   // arrival of the last byte
  bool complete = false;      // false when the wait timed out
};

// When an answer counts as complete: `done` holds for the screen and the bytes so far, and
// then nothing more arrives for `quiet`.
struct Completion {
  std::function<bool(const e2e::VirtualScreen&, std::string_view)> done;
  std::chrono::milliseconds quiet{30};
  std::chrono::milliseconds timeout{5000};
};

// A program in a pseudo-terminal of its own, its output fed into a terminal emulator that
// answers its queries as a terminal would.
class PtyProgram {
 public:
  // `environment`: "NAME=value" entries that replace or add to the harness's.
  PtyProgram(const std::vector<std::string>& argv, int cols, int rows,
             const std::vector<std::string>& environment = {});
  ~PtyProgram();  // kills the program if it is still running
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  Clock::time_point started() const { return started_; }
  const e2e::VirtualScreen& screen() const { return screen_; }
  // Whether the program has asked for application cursor keys (DECCKM), in which a terminal
  // sends the arrows as SS3 sequences.
  bool application_cursor_keys() const { return application_cursor_keys_; }

  void send(std::string_view bytes) const;
  Output read(const Completion& completion);
  // The program's peak resident set (VmHWM), in bytes.
  std::size_t peak_rss() const;
  // Sends the bytes that end the program, drains its output and reaps it; kills it if it
  // has not ended within the timeout.
  void quit(std::string_view bytes, std::chrono::milliseconds timeout);

 private:
  // Reads what is pending into `output`; false when the program has closed its side.
  bool read_pending(Output& output);
  void track_cursor_key_mode(std::string_view bytes);

  e2e::VirtualScreen screen_;
  int master_ = -1;
  pid_t child_ = -1;
  Clock::time_point started_;
  bool application_cursor_keys_ = false;
};

}  // namespace wrenix::bench
