#pragma once

#include "term/crash_guard.hpp"
#include "term/event_reader.hpp"
#include "term/raw_mode.hpp"
#include "term/terminal.hpp"
#include "term/terminal_port.hpp"

namespace wrenix::shell {

// The editor's hold on the terminal for one run: raw mode on standard input, the crash
// guard, the event reader and the full-screen terminal object on standard output.
// Constructing it opens the hold; destroying it gives everything back on every way out (the
// terminal object first, which resets the colours and leaves the cursor shown on a fresh
// line below the frame, then raw mode), so an error report printed after it is gone lands on
// a usable terminal. As the port of the main loop's turns it answers from the tty.
class EditorTerminal final : public term::TerminalPort {
 public:
  // Throws term::TerminalError; whatever was set up before the failure is undone.
  EditorTerminal();
  ~EditorTerminal() override = default;
  EditorTerminal(const EditorTerminal&) = delete;
  EditorTerminal& operator=(const EditorTerminal&) = delete;
  EditorTerminal(EditorTerminal&&) = delete;
  EditorTerminal& operator=(EditorTerminal&&) = delete;

  // The port's calls throw term::TerminalError.
  term::TerminalSize size() override { return terminal_.size(); }
  term::Event next_event() override;
  void draw(term::TerminalSize size, const std::function<void(term::Grid&)>& compose) override {
    terminal_.draw(size, compose);
  }
  void run_cursor_commands(std::span<const term::CursorCommand> commands) override {
    terminal_.run_cursor_commands(commands);
  }

  // The orderly end on Esc: hide the cursor, then switch raw mode off. Throws.
  void close();

  // SIGTSTP: gives the terminal back (as at the end of the run), stops the process and, once
  // it is continued, takes the terminal again. Throws term::TerminalError.
  void suspend();
  // SIGCONT: raw mode again (a shell may have changed the settings meanwhile), and the next
  // frame drawn whole on a cleared screen. Throws term::TerminalError.
  void resume();

 private:
  // Declaration order is the order of set-up; teardown runs in reverse.
  term::RawMode raw_mode_;
  term::CrashGuard crash_guard_;
  term::EventReader events_;  // installs the signal handlers before the first size query
  term::Terminal terminal_;
};

}  // namespace wrenix::shell
