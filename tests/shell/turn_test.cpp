/*
 * Tests one turn of the editor's loop at two levels: handle_event with a single event, and
 * run_turn with a scripted terminal that supplies sizes and events and records frames and cursor
 * moves. The pause passed in is a callback, so the tests can count pauses and see what the
 * document held at each one. The expected results are the returned AfterTurn, the changed editor
 * state and, for saves, the bytes on disk. The fixture at the end sends whole key sequences
 * through handle_event, carrying one state from key to key.
 */
#include "shell/turn.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/cursor.hpp"
#include "screen/layout.hpp"
#include "support/failing_allocation.hpp"
#include "support/file_bytes.hpp"
#include "support/folder_snapshot.hpp"
#include "support/scripted_terminal.hpp"
#include "support/temp_dir.hpp"
#include "term/grid.hpp"
#include "term/key_event.hpp"

namespace wrenix::shell {
namespace {

using Step = AfterTurn::Step;
using support::ScriptedTerminal;

// A document of one line with everything else at its default. With the cursor left at column 0, a
// typed character lands in front: "ab" becomes "xab".
document::EditorState state_of(std::string line, std::uint64_t cursor_col = 0) {
  document::EditorState state;
  state.lines = document::Lines({std::move(line)});
  state.cursor_col = cursor_col;
  return state;
}

term::KeyEvent with_kind(term::KeyEvent key, term::KeyKind kind) {
  key.kind = kind;
  return key;
}

// The line as each pause found it: a pause follows the dispatch it waits after.
struct PauseLog {
  // Must be set before the first pause runs, and the state must outlive the log's use.
  const document::EditorState* state = nullptr;
  std::vector<std::string> lines_seen;
  // The callback holds a pointer to this log, so the log has to stay where it is for as long as
  // the callback may be called.
  Pause pause() {
    return [this] { lines_seen.emplace_back(state->lines[0]); };
  }
};

TEST(HandleEvent, DispatchesPressesAndRepeatsAndHandsTheRestToTheLoop) {
  const term::KeyEvent x = term::character('x');
  const term::KeyEvent esc = term::key(term::KeyCode::Esc);
  // What the turn hands on for the journal.
  const AfterTurn typed{.change = {.kind = document::Change::Kind::Insert, .text = "x"}};
  const struct Case {
    std::string_view name;
    term::Event event;
    AfterTurn after;
    std::string_view line;  // after the event; "ab" when it was not dispatched
    bool paused;
  } cases[] = {
      {"a press is dispatched, then the pause", x, typed, "xab", true},
      {"an auto-repeat as well", with_kind(x, term::KeyKind::Repeat), typed, "xab", true},
      {"a release is dropped", with_kind(x, term::KeyKind::Release), {}, "ab", false},
      {"Esc ends the run", esc, {.step = Step::Quit}, "ab", false},
      {"the release of Esc is dropped", with_kind(esc, term::KeyKind::Release), {}, "ab", false},
      {"a resize waits for the next frame", term::ResizeEvent{}, {}, "ab", false},
      {"a signal goes to the loop",
       term::SignalEvent{SIGTERM},
       {.step = Step::AnswerSignal, .signal = SIGTERM},
       "ab",
       false},
      {"so does a stop",
       term::SignalEvent{SIGTSTP},
       {.step = Step::AnswerSignal, .signal = SIGTSTP},
       "ab",
       false},
  };
  const screen::ScreenLayout layout = screen::compute_layout(80, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document::EditorState state = state_of("ab");
    PauseLog log{.state = &state};
    EXPECT_EQ(handle_event(state, layout, c.event, log.pause()), c.after);
    EXPECT_EQ(state.lines[0], c.line);
    // One entry at most, and it must hold the line after the edit: "xab" for a press. An entry of
    // "ab" there would mean the pause came before the dispatch.
    EXPECT_EQ(log.lines_seen, c.paused ? std::vector<std::string>{std::string(c.line)}
                                       : std::vector<std::string>{});
  }
}

// Turns until the one that ends the run.
AfterTurn run_until_the_end(ScriptedTerminal& terminal, document::EditorState& state,
                            const Pause& pause) {
  // One grid serves all the turns, so each turn is given the frame the one before it left.
  term::Grid frame;
  for (;;) {
    AfterTurn after = run_turn(terminal, frame, state, screen::Palette{}, pause);
    // Checked before the step: a script that forgets its Esc would otherwise keep this loop
    // turning for ever.
    if (terminal.ran_out()) {
      ADD_FAILURE() << "a turn waited for an event the test did not give";
      return after;
    }
    if (after.step != Step::GoOn) {
      return after;
    }
  }
}

// Keeps the size of every frame the terminal is given from now on.
void keep_frame_sizes(ScriptedTerminal& terminal, std::vector<term::TerminalSize>& sizes) {
  // The callback writes through the reference, so the vector has to live as long as the terminal
  // may still draw.
  terminal.check_frames([&sizes](const term::Grid& grid) {
    sizes.push_back({grid.width(), grid.height()});
  });
}

TEST(RunTurn, EndsOnEscAfterTheKeysBeforeItAndReadsNothingAfterIt) {
  document::EditorState state = state_of("");
  PauseLog log{.state = &state};
  ScriptedTerminal terminal({80, 24});
  for (const term::Event& event :
       {term::Event(term::character('a')),
        term::Event(with_kind(term::character('a'), term::KeyKind::Release)),
        term::Event(term::character('b')), term::Event(term::key(term::KeyCode::Esc)),
        term::Event(term::character('c'))}) {
    terminal.push(event);
  }
  // Five events go in and four are used up. The release of 'a' leaves no entry in the log, and the
  // 'c' after Esc is the one event left over.
  EXPECT_EQ(run_until_the_end(terminal, state, log.pause()), AfterTurn{.step = Step::Quit});
  EXPECT_EQ(state.lines[0], "ab");
  EXPECT_EQ(log.lines_seen, (std::vector<std::string>{"a", "ab"}));
  EXPECT_EQ(terminal.events_left(), 1U);
}

TEST(RunTurn, AResizeRedrawsAtTheNewSizeWithoutDispatch) {
  document::EditorState state = state_of("ab", 1);
  PauseLog log{.state = &state};
  ScriptedTerminal terminal({80, 24});
  terminal.resize({40, 10});
  terminal.push(term::key(term::KeyCode::Esc));
  std::vector<term::TerminalSize> frames;
  keep_frame_sizes(terminal, frames);
  run_until_the_end(terminal, state, log.pause());
  // The first frame is drawn before the resize is read, the second after it. Esc then ends the run
  // with no third frame.
  EXPECT_EQ(frames, (std::vector<term::TerminalSize>{{80, 24}, {40, 10}}));
  EXPECT_EQ(state.lines[0], "ab");
  EXPECT_EQ(state.cursor_col, 1U);
  EXPECT_TRUE(log.lines_seen.empty());
}

// A terminal being resized answers each query with another size: the frame and the cursor
// of one turn still stand on one layout.
TEST(RunTurn, LaysOutDrawsAndPlacesTheCursorAtOneSize) {
  // Column 20 exists on the 80-column screen but not on the 10-column one, so placing the cursor
  // by a later size would give another position.
  document::EditorState state = state_of(std::string(30, 'w'), 20);
  ScriptedTerminal terminal({80, 24});
  // The size becomes 10 by 3 as soon as the turn has read its event, so any size asked for after
  // that differs from the one the frame was drawn at.
  terminal.change_size_after_each_read({{10, 3}});
  terminal.push(term::ResizeEvent{});
  std::vector<term::TerminalSize> frames;
  keep_frame_sizes(terminal, frames);
  term::Grid frame;
  run_turn(terminal, frame, state, screen::Palette{}, [] {});
  EXPECT_EQ(frames, (std::vector<term::TerminalSize>{{80, 24}}));
  EXPECT_EQ(terminal.last_cursor_move(),
            screen::cursor_position(state, screen::compute_layout(80, 24)));
}

// Whatever allocation of a turn is refused (the grid for a new size, the frame's bytes, the
// read, the key's edit), the turn ends as any other: the key typed or dropped whole, and a
// dropped one leaves "Not enough memory". The turn after it draws the whole screen again.
TEST(RunTurn, RunningOutOfMemoryAnywhereInATurnEndsNothing) {
  const std::string line = "a line longer than a string holds without memory of its own";
  // Each round starts afresh and refuses a later allocation: 0, then 1, and so on. There is no
  // upper bound here; the loop ends with the first round in which nothing was refused.
  for (std::size_t nth = 0;; ++nth) {
    SCOPED_TRACE("refused allocation " + std::to_string(nth));
    document::EditorState state = state_of(line, 4);
    state.minibuffer = "File saved successfully!";
    ScriptedTerminal terminal({80, 24});
    term::Grid frame;
    // Runs before any allocation is refused, so the turns under test start from a frame already
    // drawn at 80 by 24 and have to cope with the change to 100 by 30.
    run_turn(terminal, frame, state, screen::Palette{}, [] {});
    terminal.resize({100, 30});
    terminal.push(term::character('x'));
    terminal.push(term::key(term::KeyCode::Esc));
    int pauses = 0;
    bool refused = false;
    {
      // Lives only inside these braces, so the checks further down can allocate freely. The answer
      // of refused() has to be fetched before it goes.
      const support::FailingAllocation failing(nth);
      // Two turns take the resize and the 'x', whichever allocation fails; Esc stays queued for
      // the turn after them.
      for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(run_turn(terminal, frame, state, screen::Palette{}, [&pauses] { ++pauses; }).step,
                  Step::GoOn);
      }
      refused = failing.refused();
    }
    // The key pauses once even when its edit was dropped, and the resize does not pause.
    EXPECT_EQ(pauses, 1);
    // The cursor stood at column 4, after "a li", so a whole edit puts the 'x' there and moves the
    // cursor to 5. Any other line must be the untouched one.
    const bool typed =
        state.lines[0] == "a lixne longer than a string holds without memory of its own";
    if (typed) {
      EXPECT_EQ(state.cursor_col, 5U);
      // A key that was typed also clears the save message set at the start of the round.
      EXPECT_TRUE(state.minibuffer.empty()) << state.minibuffer;
    } else {
      EXPECT_EQ(state.lines[0], line);
      EXPECT_EQ(state.cursor_col, 4U);
      EXPECT_EQ(state.minibuffer, "Not enough memory");
    }
    // Recording starts only now, so the single size expected below belongs to the last turn and
    // not to those that ran short.
    std::vector<term::TerminalSize> frames;
    keep_frame_sizes(terminal, frames);
    EXPECT_EQ(run_turn(terminal, frame, state, screen::Palette{}, [] {}),
              AfterTurn{.step = Step::Quit});
    EXPECT_EQ(frames, (std::vector<term::TerminalSize>{{100, 30}}));
    // With nothing refused, the round was an ordinary one and the key must have gone in. This also
    // keeps the loop from ending on a round that dropped it.
    if (!refused) {
      EXPECT_TRUE(typed);
      break;
    }
  }
}

// Whole key sequences as the turn handles them, Ctrl+S's save included, with the outcome
// written out.
class HandledKeySequence : public testing::Test {
 protected:
  // Only the path is set; no file exists until a save makes one, which lets a test check that the
  // folder stayed empty.
  HandledKeySequence() {
    state_.file_path = dir_ / "doc.txt";
    state_.lines = document::Lines({"hello", "world"});
  }

  // Each key must let the run go on, so Esc, which answers Quit, cannot be sent through here.
  void press(std::initializer_list<term::KeyEvent> keys) {
    for (const term::KeyEvent& k : keys) {
      EXPECT_EQ(handle_event(state_, screen::compute_layout(20, 7), k, [] {}).step, Step::GoOn);
    }
  }

  support::TempDir dir_;
  document::EditorState state_;
};

TEST_F(HandledKeySequence, TypingIntoTheMinibufferAndLeavingWithEnterWritesNothing) {
  press({term::character(U'x', term::Modifier::Control), term::character(U'a'),
         term::character(U'b')});
  EXPECT_EQ(state_.minibuffer, "ab");
  EXPECT_EQ(state_.minibuffer_cursor, 2u);
  press({term::key(term::KeyCode::Enter)});
  EXPECT_EQ(state_.mode, document::Mode::Edit);
  EXPECT_EQ(state_.minibuffer, "");
  EXPECT_EQ(state_.lines, document::Lines({"hello", "world"}));
  // An empty snapshot means that doc.txt was not created and no other file was left behind.
  EXPECT_EQ(support::snapshot(dir_.path()), support::Snapshot{});
}

TEST_F(HandledKeySequence, CtrlSInMinorSavesWhateverTheMinibufferHolds) {
  const std::vector<std::vector<term::KeyEvent>> typings = {
      {}, {term::character(U'a'), term::character(U'b')}};
  for (const std::vector<term::KeyEvent>& typed : typings) {
    SCOPED_TRACE(typed.size());
    press({term::character(U'x', term::Modifier::Control)});
    // press takes an initializer list, which a vector cannot become, so the keys go in one at a
    // time.
    for (const term::KeyEvent& k : typed) {
      press({k});
    }
    press({term::character(U's', term::Modifier::Control)});
    EXPECT_EQ(state_.mode, document::Mode::Edit);
    EXPECT_EQ(state_.minibuffer, "File saved successfully!");
    EXPECT_EQ(support::read_bytes(state_.file_path), "hello\nworld\n");
    // Removed so that the second round's bytes can only come from its own save.
    std::remove(state_.file_path.c_str());
  }
}

TEST_F(HandledKeySequence, TextTypedAfterASaveGoesInFrontOfTheMessage) {
  press({term::character(U'x', term::Modifier::Control),
         term::character(U's', term::Modifier::Control),
         term::character(U'x', term::Modifier::Control), term::character(U'a'),
         term::character(U'b')});
  EXPECT_EQ(state_.mode, document::Mode::Minor);
  // The message is still in the minibuffer on the second Ctrl+X and the cursor is at its start, so
  // 'a' and 'b' take places 0 and 1 and the cursor ends at 2.
  EXPECT_EQ(state_.minibuffer, "abFile saved successfully!");
  EXPECT_EQ(state_.minibuffer_cursor, 2u);

  press({term::character(U'x', term::Modifier::Alt), term::key(term::KeyCode::Enter)});
  EXPECT_EQ(state_.mode, document::Mode::Edit);
  EXPECT_EQ(state_.minibuffer, "");
}

TEST_F(HandledKeySequence, TypingInEditGoesIntoTheDocumentAndRemovesTheSavedMessage) {
  press({term::character(U'x', term::Modifier::Control),
         term::character(U's', term::Modifier::Control), term::key(term::KeyCode::Right),
         term::key(term::KeyCode::Enter)});
  // Neither Right nor Enter clears the message. They split "hello" into "h" and "ello", and the
  // '!' typed next goes in front of "ello" and removes the message.
  EXPECT_EQ(state_.minibuffer, "File saved successfully!");
  press({term::character(U'!')});
  EXPECT_EQ(state_.minibuffer, "");
  EXPECT_EQ(state_.lines, document::Lines({"h", "!ello", "world"}));
}

}  // namespace
}  // namespace wrenix::shell
