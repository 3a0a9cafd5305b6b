#include "shell/turn.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/cursor.hpp"
#include "screen/layout.hpp"
#include "term/key_event.hpp"

namespace wrenix::shell {
namespace {

using Step = AfterTurn::Step;

// A terminal answering from lists: each size() call takes the next size (the last one stays),
// each next_event() the next event. It keeps the size of every frame and every cursor move.
class FakeTerminal final : public term::TerminalPort {
 public:
  FakeTerminal(std::deque<term::TerminalSize> sizes, std::deque<term::Event> events)
      : sizes_(std::move(sizes)), events_(std::move(events)) {}

  term::TerminalSize size() override {
    const term::TerminalSize size = sizes_.front();
    if (sizes_.size() > 1) {
      sizes_.pop_front();
    }
    return size;
  }

  term::Event next_event() override {
    EXPECT_FALSE(events_.empty()) << "a turn waited for an event the test did not give";
    if (events_.empty()) {
      return term::key(term::KeyCode::Esc);
    }
    term::Event event = events_.front();
    events_.pop_front();
    return event;
  }

  void draw(term::TerminalSize size, const std::function<void(term::Grid&)>& compose) override {
    term::Grid grid(size.columns, size.rows);
    compose(grid);
    frames.push_back(size);
  }

  void run_cursor_commands(std::span<const term::CursorCommand> commands) override {
    for (const term::CursorCommand& command : commands) {
      if (command.kind == term::CursorCommand::Kind::MoveTo) {
        moves.push_back({command.column, command.row});
      }
    }
  }

  std::size_t events_left() const { return events_.size(); }

  std::vector<term::TerminalSize> frames;
  std::vector<screen::CursorPosition> moves;

 private:
  std::deque<term::TerminalSize> sizes_;
  std::deque<term::Event> events_;
};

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
  const document::EditorState* state = nullptr;
  std::vector<std::string> lines_seen;
  Pause pause() {
    return [this] { lines_seen.emplace_back(state->lines[0]); };
  }
};

TEST(HandleEvent, DispatchesPressesAndRepeatsAndHandsTheRestToTheLoop) {
  const term::KeyEvent x = term::character('x');
  const term::KeyEvent esc = term::key(term::KeyCode::Esc);
  const struct Case {
    std::string_view name;
    term::Event event;
    AfterTurn after;
    std::string_view line;  // after the event; "ab" when it was not dispatched
    bool paused;
  } cases[] = {
      {"a press is dispatched, then the pause", x, {}, "xab", true},
      {"an auto-repeat as well", with_kind(x, term::KeyKind::Repeat), {}, "xab", true},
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
  const document::ScreenLayout layout = screen::compute_layout(80, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document::EditorState state = state_of("ab");
    PauseLog log{.state = &state};
    EXPECT_EQ(handle_event(state, layout, c.event, log.pause()), c.after);
    EXPECT_EQ(state.lines[0], c.line);
    EXPECT_EQ(log.lines_seen, c.paused ? std::vector<std::string>{std::string(c.line)}
                                       : std::vector<std::string>{});
  }
}

// Turns until the one that ends the run.
AfterTurn run_until_the_end(FakeTerminal& terminal, document::EditorState& state,
                            const Pause& pause) {
  for (;;) {
    const AfterTurn after = run_turn(terminal, state, screen::Palette{}, pause);
    if (after.step != Step::GoOn) {
      return after;
    }
  }
}

TEST(RunTurn, EndsOnEscAfterTheKeysBeforeItAndReadsNothingAfterIt) {
  document::EditorState state = state_of("");
  PauseLog log{.state = &state};
  FakeTerminal terminal(
      {{80, 24}}, {term::character('a'), with_kind(term::character('a'), term::KeyKind::Release),
                   term::character('b'), term::key(term::KeyCode::Esc), term::character('c')});
  EXPECT_EQ(run_until_the_end(terminal, state, log.pause()), AfterTurn{.step = Step::Quit});
  EXPECT_EQ(state.lines[0], "ab");
  EXPECT_EQ(log.lines_seen, (std::vector<std::string>{"a", "ab"}));
  EXPECT_EQ(terminal.events_left(), 1U);
}

TEST(RunTurn, AResizeRedrawsAtTheNewSizeWithoutDispatch) {
  document::EditorState state = state_of("ab", 1);
  PauseLog log{.state = &state};
  FakeTerminal terminal({{80, 24}, {40, 10}}, {term::ResizeEvent{}, term::key(term::KeyCode::Esc)});
  run_until_the_end(terminal, state, log.pause());
  EXPECT_EQ(terminal.frames, (std::vector<term::TerminalSize>{{80, 24}, {40, 10}}));
  EXPECT_EQ(state.lines[0], "ab");
  EXPECT_EQ(state.cursor_col, 1U);
  EXPECT_TRUE(log.lines_seen.empty());
}

// A terminal being resized answers each query with another size: the frame and the cursor
// of one turn still stand on one layout.
TEST(RunTurn, LaysOutDrawsAndPlacesTheCursorAtOneSize) {
  document::EditorState state = state_of(std::string(30, 'w'), 20);
  FakeTerminal terminal({{80, 24}, {10, 3}}, {term::ResizeEvent{}});
  run_turn(terminal, state, screen::Palette{}, [] {});
  EXPECT_EQ(terminal.frames, (std::vector<term::TerminalSize>{{80, 24}}));
  EXPECT_EQ(terminal.moves, (std::vector<screen::CursorPosition>{
                                screen::cursor_position(state, screen::compute_layout(80, 24))}));
}

}  // namespace
}  // namespace wrenix::shell
