#pragma once

#include "term/event_reader.hpp"
#include "term/raw_mode.hpp"
#include "term/terminal.hpp"

namespace wrenix::shell {

// The editor's hold on the terminal for one run: raw mode on standard input, the event
// reader and the full-screen terminal object on standard output. Constructing it opens
// the hold; destroying it gives everything back on every way out (the terminal object
// first, which shows the cursor it hid, then raw mode), so an error report printed after
// it is gone lands on a usable terminal.
class EditorTerminal {
 public:
  // Throws term::TerminalError; whatever was set up before the failure is undone.
  EditorTerminal();

  // The orderly end on Esc: hide the cursor, then switch raw mode off. Throws.
  void close();

  term::Terminal& terminal() { return terminal_; }
  term::EventReader& events() { return events_; }

 private:
  // Declaration order is the order of set-up; teardown runs in reverse.
  term::RawMode raw_mode_;
  term::EventReader events_;  // installs the resize signal before the first size query
  term::Terminal terminal_;
};

}  // namespace wrenix::shell
