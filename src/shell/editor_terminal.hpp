#pragma once

#include <utility>

#include "term/crash_guard.hpp"
#include "term/event_reader.hpp"
#include "term/raw_mode.hpp"
#include "term/terminal.hpp"
#include "term/terminal_port.hpp"

namespace wrenix::shell {

// The editor's hold on the terminal for one run: the event reader with its signal handlers,
// the crash guard, raw mode on standard input and the full-screen terminal object on standard
// output. Constructing it opens the hold, every handler before raw mode, so that no signal
// finds the terminal raw without one; destroying it gives everything back on every way out, so
// an error report printed after it is gone lands on a usable terminal: first the settings,
// at once (a terminal that stopped reading cannot delay them), then the bytes that reset the
// colours and leave the cursor shown on a fresh line below the frame (waited for at most
// term::give_back_patience), and only then the signal handlers from before the run. As the
// port of the main loop's turns it answers from the tty.
class EditorTerminal final : public term::TerminalPort {
 public:
  // Throws term::TerminalError; whatever was set up before the failure is undone.
  EditorTerminal();
  ~EditorTerminal() override;
  EditorTerminal(const EditorTerminal&) = delete;
  EditorTerminal& operator=(const EditorTerminal&) = delete;
  EditorTerminal(EditorTerminal&&) = delete;
  EditorTerminal& operator=(EditorTerminal&&) = delete;

  // The port's calls throw term::TerminalError.
  term::TerminalSize size() override { return terminal_.size(); }
  term::Event next_event() override;
  void show(term::Grid& frame, term::CursorPosition cursor) override {
    terminal_.show(frame, cursor);
  }

  // Work for the waits on the terminal (see term::EventReader::set_idle_work).
  void set_idle_work(term::EventReader::IdleWork work) { events_.set_idle_work(std::move(work)); }

  // The orderly end on Esc: hide the cursor, then switch raw mode off. Throws.
  void close();

  // SIGTSTP: gives the terminal back (as at the end of the run), stops the process and, once
  // it is continued, takes the terminal again; if an ending signal arrives meanwhile, it
  // returns before the stop, for the loop to answer that. Throws term::TerminalError.
  void suspend();
  // SIGCONT: raw mode again (a shell may have changed the settings meanwhile), and the next
  // frame drawn whole on a cleared screen. Throws term::TerminalError.
  void resume();

 private:
  // Declaration order is the order of set-up; teardown runs in reverse.
  term::EventReader events_;  // installs the signal handlers
  termios found_;             // from before the run: what the guard and raw mode put back
  term::CrashGuard crash_guard_;
  term::RawMode raw_mode_;
  term::Terminal terminal_;
};

}  // namespace wrenix::shell
