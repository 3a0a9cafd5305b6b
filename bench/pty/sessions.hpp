#pragma once

#include <chrono>
#include <string>

#include "pty/editors.hpp"
#include "pty/samples.hpp"

namespace wrenix::bench {

struct SessionPlan {
  std::string file;          // the document
  std::string label;         // its name in the results
  int key_repetitions = 0;   // 0: start-up and peak memory only
  int save_repetitions = 0;  // wrenix only
  // One character typed at the first line's start before the saves (keys cannot reach the
  // middle of a large file).
  bool types_before_saving = false;
  // Instead of the keys of an ordinary session: keys on and around the second line, which
  // the file has between two short ones (see line_keys in sessions.cpp).
  bool line_keys = false;
  // What sleeping for the pause really takes here, subtracted from wrenix's key times.
  Clock::duration pause{};
};

// Runs one editor on one document at 80x24 and adds to `samples`, all names ending in
// "/<editor>/<label>":
//   start: from starting the program to the last byte of its first complete frame;
//   peak_rss: VmHWM just before quitting;
//   key/<key>: from sending the key to the last byte of its frame (less the pause for wrenix),
//   first_byte/<key>: the same to the first byte;
//   bytes/<key>: bytes written for the key;
//   key/line_<key>: with line_keys, each key on or onto the second line, less the pause;
//   save (save_after_typing when a character was typed first): from Ctrl+S, after Ctrl+X, to
//   the last byte of the frame that reports the save, less the pause.
void run_session(const Editor& editor, const SessionPlan& plan, Samples& samples);

// The terminal's own round trip: a byte through a raw-mode `cat` in a pseudo-terminal.
void run_pty_round_trip(int repetitions, Samples& samples);

// Seconds that `argv` takes to run to its end, its standard output on /dev/null.
double time_command(const std::vector<std::string>& argv);

// What std::this_thread::sleep_for(25 ms) takes on this machine: the median of a few, each
// added to `samples` as "pause".
Clock::duration measured_pause(Samples& samples);

}  // namespace wrenix::bench
