#include "shell/run_editor.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

#include "document/start_state.hpp"
#include "file/journal.hpp"
#include "file/spare_descriptors.hpp"
#include "save/emergency_save.hpp"
#include "screen/palette.hpp"
#include "shell/editor_terminal.hpp"
#include "shell/journal_keeping.hpp"
#include "shell/turn.hpp"
#include "term/bounded_output.hpp"
#include "term/grid.hpp"
#include "term/signal_watch.hpp"
#include "term/terminal_error.hpp"
#include "utf8/escaped.hpp"

namespace wrenix::shell {
namespace {

// At most about 40 key presses a second; presses arriving meanwhile wait in the
// terminal's input queue and are handled one per turn.
constexpr auto pause_after_key = std::chrono::milliseconds(25);

// Answers SIGTSTP and SIGCONT in place; returns whether the signal ends the run.
bool ends_the_run(EditorTerminal& editor_terminal, int signal) {
  if (signal == SIGTSTP) {
    editor_terminal.suspend();
    return false;
  }
  if (signal == SIGCONT) {
    editor_terminal.resume();
    return false;
  }
  return true;
}

// Runs until Esc (returns 0) or an ending signal (returns its number).
int run_main_loop(EditorTerminal& editor_terminal, document::EditorState& state,
                  const screen::Palette& palette, file::JournalWriter& journal) {
  const Pause pause = [] { std::this_thread::sleep_for(pause_after_key); };
  term::Grid frame;
  for (;;) {
    const AfterTurn after = run_turn(editor_terminal, frame, state, palette, pause);
    keep_in_journal(journal, state, after);
    if (after.step == AfterTurn::Step::Quit) {
      return 0;
    }
    if (after.step == AfterTurn::Step::AnswerSignal &&
        ends_the_run(editor_terminal, after.signal)) {
      term::hold_ending_signals();
      return after.signal;
    }
  }
}

// The edits the run would lose, written beside the file; the message to print once the
// terminal is given back (empty when there was nothing to keep). The journal goes once they
// are on the disk.
std::string keep_unsaved_edits(const document::EditorState& state, file::SpareDescriptors& spares,
                               file::JournalWriter& journal) {
  if (!state.modified) {
    journal.remove();
    return "";
  }
  spares.release();
  const save::EmergencySave kept = save::emergency_save(state);
  if (!kept.path.empty()) {
    journal.remove();
  }
  return save::emergency_save_message(kept);
}

}  // namespace

void report_terminal_error(const term::TerminalError& error) {
  term::write_to_standard_error(std::string("Error: ") + error.what() + "\n");
}

int run_editor(std::span<const std::string> arguments) {
  if (arguments.size() < 2) {
    const std::string program = arguments.empty() ? "wrenix" : utf8::escaped(arguments[0]);
    std::fprintf(stderr, "Usage: %s <file_path>\n", program.c_str());
    return 0;
  }
  file::SpareDescriptors spares;
  document::EditorState state = document::load_state(arguments[1], std::cerr);
  // Said before the first frame, which pushes it into the scrollback, and again at the end.
  const std::string recovered = recover_earlier_runs(state);
  term::write_to_standard_error(recovered);

  file::JournalWriter journal;
  std::optional<EditorTerminal> editor_terminal(std::in_place);
  editor_terminal->set_idle_work(
      [&journal](term::EventReader::Clock::time_point now) { return journal.flush_when_due(now); });
  const screen::Palette palette;
  int ending_signal = 0;
  try {
    ending_signal = run_main_loop(*editor_terminal, state, palette, journal);
  } catch (const term::TerminalError& error) {
    term::hold_ending_signals();
    const std::string kept = keep_unsaved_edits(state, spares, journal);
    editor_terminal.reset();
    report_terminal_error(error);
    term::write_to_standard_error(kept + recovered);
    return 1;  // a signal that came after the failure is still held, and goes with the process
  }
  if (ending_signal == 0) {
    // Esc is the user's own quit without saving: nothing is kept.
    journal.remove();
    editor_terminal->close();
    editor_terminal.reset();
    term::write_to_standard_error(recovered);
    return 0;
  }
  const std::string kept = keep_unsaved_edits(state, spares, journal);
  editor_terminal.reset();
  term::write_to_standard_error(kept + recovered);
  term::die_of_signal(ending_signal);
  return 128 + ending_signal;
}

}  // namespace wrenix::shell
