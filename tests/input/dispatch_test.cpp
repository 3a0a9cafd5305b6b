#include "input/dispatch.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document/editing.hpp"
#include "document/movement.hpp"
#include "input/file_contents.hpp"
#include "input/minibuffer.hpp"
#include "input/save.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::input {
namespace {

using support::TempDir;

using document::EditorState;
using document::Mode;
using term::character;
using term::key;
using term::KeyCode;
using term::KeyEvent;
using term::Modifier;

constexpr term::Modifiers ctrl = Modifier::Control;
constexpr term::Modifiers alt = Modifier::Alt;
constexpr term::Modifiers shift = Modifier::Shift;

// The one operation a key press should run, or none.
enum class Effect {
  Nothing,
  MoveLeft,
  MoveRight,
  MoveUp,
  MoveDown,
  ScrollUp,
  ScrollDown,
  TypeIntoDocument,  // the minibuffer is emptied first
  DeleteBackward,
  LineBreak,
  EnterMinor,
  EnterMajor,
  TypeIntoMinibuffer,
  LeaveMinibuffer,
  Save,
};

const document::ScreenLayout layout{.text_pane = {.width = 20, .height = 5},
                                    .mode_line = {.y = 5, .width = 20, .height = 1},
                                    .minibuffer_line = {.y = 6, .width = 20, .height = 1}};

void apply(Effect effect, char32_t c, EditorState& state) {
  switch (effect) {
    case Effect::Nothing:
      break;
    case Effect::MoveLeft:
      document::move_left(state);
      break;
    case Effect::MoveRight:
      document::move_right(state);
      break;
    case Effect::MoveUp:
      document::move_up(state);
      break;
    case Effect::MoveDown:
      document::move_down(state, layout);
      break;
    case Effect::ScrollUp:
      document::scroll_up(state);
      break;
    case Effect::ScrollDown:
      document::scroll_down(state);
      break;
    case Effect::TypeIntoDocument:
      clear_minibuffer(state);
      document::insert_char(state, c);
      break;
    case Effect::DeleteBackward:
      document::delete_backward(state);
      break;
    case Effect::LineBreak:
      document::insert_line_break(state);
      break;
    case Effect::EnterMinor:
      enter_minibuffer(state, Mode::Minor);
      break;
    case Effect::EnterMajor:
      enter_minibuffer(state, Mode::Major);
      break;
    case Effect::TypeIntoMinibuffer:
      minibuffer_insert(state, c);
      break;
    case Effect::LeaveMinibuffer:
      leave_minibuffer(state);
      break;
    case Effect::Save:
      save_document(state);
      break;
  }
}

std::string name_of(Mode mode) {
  constexpr const char* names[] = {"Edit", "Minor", "Major"};
  return names[static_cast<int>(mode)];
}

std::string describe(const EditorState& state) {
  std::ostringstream out;
  out << "lines:";
  for (std::size_t i = 0; i < state.lines.size(); ++i) {
    out << " [" << state.lines[i] << "]";
  }
  out << "\nscroll " << state.scroll_offset << ", row " << state.cursor_row << ", col "
      << state.cursor_col << "\nmode " << name_of(state.mode) << "\nminibuffer ["
      << state.minibuffer << "] at " << state.minibuffer_cursor;
  return out.str();
}

struct Row {
  std::string name;
  Mode mode;
  KeyEvent key;
  Effect effect;
  char32_t typed = 0;
};

class DispatchKey : public testing::Test {
 protected:
  // Far enough into a document that every movement, scroll and edit leaves its own trace, with
  // text in the minibuffer that insertion, emptying and the saved message each change.
  EditorState state_in(Mode mode) const {
    EditorState state;
    state.file_path = dir_ / "doc.txt";
    state.lines = document::Lines({"one", "two", "three", "four", "five", "six"});
    state.scroll_offset = 1;
    state.cursor_row = 1;
    state.cursor_col = 2;
    state.mode = mode;
    state.minibuffer = "typed";
    state.minibuffer_cursor = mode == Mode::Edit ? 0 : 2;
    return state;
  }

  void check(const std::vector<Row>& rows) const {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name + " in " + name_of(row.mode));
      EditorState expected = state_in(row.mode);
      apply(row.effect, row.typed, expected);
      // Each saves as a fresh run would, to a file that is not there yet.
      std::filesystem::remove(dir_ / "doc.txt");
      EditorState actual = state_in(row.mode);
      dispatch_key(actual, layout, row.key);
      EXPECT_EQ(describe(actual), describe(expected));
      std::filesystem::remove(dir_ / "doc.txt");
    }
  }

  TempDir dir_;
};

constexpr Mode all_modes[] = {Mode::Edit, Mode::Minor, Mode::Major};

TEST_F(DispatchKey, CharacterKeysFormOnlyTheThreeChordsAndAreTypedOtherwise) {
  check({
      {"Ctrl+S", Mode::Edit, character(U's', ctrl), Effect::TypeIntoDocument, U's'},
      {"Ctrl+S", Mode::Minor, character(U's', ctrl), Effect::Save},
      {"Ctrl+S", Mode::Major, character(U's', ctrl), Effect::TypeIntoMinibuffer, U's'},
      {"Ctrl+Shift+s", Mode::Minor, character(U's', ctrl | shift), Effect::Save},
      {"Ctrl+Alt+s", Mode::Minor, character(U's', ctrl | alt), Effect::Save},
      {"s", Mode::Minor, character(U's'), Effect::TypeIntoMinibuffer, U's'},
      {"Alt+S", Mode::Minor, character(U's', alt), Effect::TypeIntoMinibuffer, U's'},
      {"Ctrl+upper-case S", Mode::Minor, character(U'S', ctrl), Effect::TypeIntoMinibuffer, U'S'},
      {"Ctrl+upper-case S", Mode::Edit, character(U'S', ctrl), Effect::TypeIntoDocument, U'S'},
      {"Ctrl+Alt+X", Mode::Edit, character(U'x', ctrl | alt), Effect::EnterMajor},
      {"Ctrl+Alt+X", Mode::Minor, character(U'x', ctrl | alt), Effect::EnterMajor},
      {"Ctrl+upper-case X", Mode::Edit, character(U'X', ctrl), Effect::TypeIntoDocument, U'X'},
      {"Alt+upper-case X", Mode::Major, character(U'X', alt), Effect::TypeIntoMinibuffer, U'X'},
      {"x", Mode::Edit, character(U'x'), Effect::TypeIntoDocument, U'x'},
      {"x", Mode::Major, character(U'x'), Effect::TypeIntoMinibuffer, U'x'},
      {"Ctrl+A", Mode::Edit, character(U'a', ctrl), Effect::TypeIntoDocument, U'a'},
      {"Alt+A", Mode::Major, character(U'a', alt), Effect::TypeIntoMinibuffer, U'a'},
      {"\u00e9", Mode::Edit, character(U'\u00e9'), Effect::TypeIntoDocument, U'\u00e9'},
      {"\u00e9", Mode::Minor, character(U'\u00e9'), Effect::TypeIntoMinibuffer, U'\u00e9'},
  });
}

TEST_F(DispatchKey, CtrlXAndAltXEnterTheirModeFromEveryMode) {
  std::vector<Row> rows;
  for (const Mode mode : all_modes) {
    rows.push_back({"Ctrl+X", mode, character(U'x', ctrl), Effect::EnterMinor});
    rows.push_back({"Ctrl+Shift+X", mode, character(U'x', ctrl | shift), Effect::EnterMinor});
    rows.push_back({"Alt+X", mode, character(U'x', alt), Effect::EnterMajor});
  }
  check(rows);
}

TEST_F(DispatchKey, BackspaceAndEnterDependOnTheModeAndIgnoreModifiers) {
  check({
      {"Backspace", Mode::Edit, key(KeyCode::Backspace), Effect::DeleteBackward},
      {"Ctrl+Backspace", Mode::Edit, key(KeyCode::Backspace, ctrl), Effect::DeleteBackward},
      {"Backspace", Mode::Minor, key(KeyCode::Backspace), Effect::Nothing},
      {"Backspace", Mode::Major, key(KeyCode::Backspace), Effect::Nothing},
      {"Enter", Mode::Edit, key(KeyCode::Enter), Effect::LineBreak},
      {"Shift+Enter", Mode::Edit, key(KeyCode::Enter, shift), Effect::LineBreak},
      {"Enter", Mode::Minor, key(KeyCode::Enter), Effect::LeaveMinibuffer},
      {"Alt+Enter", Mode::Major, key(KeyCode::Enter, alt), Effect::LeaveMinibuffer},
  });
}

TEST_F(DispatchKey, ArrowsMoveTheDocumentCursorInEveryModeAndOnlyControlScrolls) {
  const std::vector<Row> keys = {
      {"Left", {}, key(KeyCode::Left), Effect::MoveLeft},
      {"Ctrl+Left", {}, key(KeyCode::Left, ctrl), Effect::MoveLeft},
      {"Right", {}, key(KeyCode::Right), Effect::MoveRight},
      {"Alt+Right", {}, key(KeyCode::Right, alt), Effect::MoveRight},
      {"Up", {}, key(KeyCode::Up), Effect::MoveUp},
      {"Shift+Up", {}, key(KeyCode::Up, shift), Effect::MoveUp},
      {"Alt+Up", {}, key(KeyCode::Up, alt), Effect::MoveUp},
      {"Ctrl+Up", {}, key(KeyCode::Up, ctrl), Effect::ScrollUp},
      {"Ctrl+Shift+Up", {}, key(KeyCode::Up, ctrl | shift), Effect::ScrollUp},
      {"Down", {}, key(KeyCode::Down), Effect::MoveDown},
      {"Shift+Down", {}, key(KeyCode::Down, shift), Effect::MoveDown},
      {"Ctrl+Down", {}, key(KeyCode::Down, ctrl), Effect::ScrollDown},
      {"Ctrl+Alt+Down", {}, key(KeyCode::Down, ctrl | alt), Effect::ScrollDown},
  };
  std::vector<Row> rows;
  for (const Mode mode : all_modes) {
    for (Row row : keys) {
      row.mode = mode;
      rows.push_back(row);
    }
  }
  check(rows);
}

TEST_F(DispatchKey, OtherKeysDoNothingInAnyMode) {
  const std::vector<std::pair<std::string, KeyEvent>> keys = {
      {"Home", key(KeyCode::Home)},
      {"End", key(KeyCode::End)},
      {"Ctrl+End", key(KeyCode::End, ctrl)},
      {"PageUp", key(KeyCode::PageUp)},
      {"PageDown", key(KeyCode::PageDown)},
      {"Tab", key(KeyCode::Tab)},
      {"Shift+Tab", key(KeyCode::BackTab, shift)},
      {"Delete", key(KeyCode::Delete)},
      {"Insert", key(KeyCode::Insert)},
      {"F1", term::function_key(1)},
      {"Ctrl+F12", term::function_key(12, ctrl)},
      {"Null", key(KeyCode::Null)},
      {"Ctrl+Space", key(KeyCode::Null, ctrl)},
      {"Begin", key(KeyCode::Begin)},
      {"Esc", key(KeyCode::Esc)},
  };
  std::vector<Row> rows;
  for (const Mode mode : all_modes) {
    for (const auto& [name, event] : keys) {
      rows.push_back({name, mode, event, Effect::Nothing});
    }
  }
  check(rows);
}

// Whole key sequences, with the outcome written out.
class KeySequence : public testing::Test {
 protected:
  KeySequence() {
    state_.file_path = dir_ / "doc.txt";
    state_.lines = document::Lines({"hello", "world"});
  }

  void press(std::initializer_list<KeyEvent> keys) {
    for (const KeyEvent& k : keys) {
      dispatch_key(state_, layout, k);
    }
  }

  TempDir dir_;
  EditorState state_;
};

TEST_F(KeySequence, TypingIntoTheMinibufferAndLeavingWithEnterWritesNothing) {
  press({character(U'x', ctrl), character(U'a'), character(U'b')});
  EXPECT_EQ(state_.minibuffer, "ab");
  EXPECT_EQ(state_.minibuffer_cursor, 2u);
  press({key(KeyCode::Enter)});
  EXPECT_EQ(state_.mode, Mode::Edit);
  EXPECT_EQ(state_.minibuffer, "");
  EXPECT_EQ(state_.lines, document::Lines({"hello", "world"}));
  EXPECT_EQ(snapshot(dir_.path()), Snapshot{});
}

TEST_F(KeySequence, CtrlSInMinorSavesWhateverTheMinibufferHolds) {
  const std::vector<std::vector<KeyEvent>> typings = {{}, {character(U'a'), character(U'b')}};
  for (const std::vector<KeyEvent>& typed : typings) {
    SCOPED_TRACE(typed.size());
    press({character(U'x', ctrl)});
    for (const KeyEvent& k : typed) {
      press({k});
    }
    press({character(U's', ctrl)});
    EXPECT_EQ(state_.mode, Mode::Edit);
    EXPECT_EQ(state_.minibuffer, "File saved successfully!");
    EXPECT_EQ(read_bytes(state_.file_path), "hello\nworld\n");
    std::remove(state_.file_path.c_str());
  }
}

TEST_F(KeySequence, TextTypedAfterASaveGoesInFrontOfTheMessage) {
  press({character(U'x', ctrl), character(U's', ctrl), character(U'x', ctrl), character(U'a'),
         character(U'b')});
  EXPECT_EQ(state_.mode, Mode::Minor);
  EXPECT_EQ(state_.minibuffer, "abFile saved successfully!");
  EXPECT_EQ(state_.minibuffer_cursor, 2u);

  press({character(U'x', alt), key(KeyCode::Enter)});
  EXPECT_EQ(state_.mode, Mode::Edit);
  EXPECT_EQ(state_.minibuffer, "");
}

TEST_F(KeySequence, SwitchingBetweenMinibufferModesKeepsTheTextAndRestartsAtItsFront) {
  press({character(U'x', ctrl), character(U'a'), character(U'x', alt), character(U'b'),
         character(U'x', ctrl), character(U'c')});
  EXPECT_EQ(state_.mode, Mode::Minor);
  EXPECT_EQ(state_.minibuffer, "cba");
  EXPECT_EQ(state_.minibuffer_cursor, 1u);
}

TEST_F(KeySequence, TypingInEditGoesIntoTheDocumentAndRemovesTheSavedMessage) {
  press({character(U'x', ctrl), character(U's', ctrl), key(KeyCode::Right), key(KeyCode::Enter)});
  EXPECT_EQ(state_.minibuffer, "File saved successfully!");
  press({character(U'!')});
  EXPECT_EQ(state_.minibuffer, "");
  EXPECT_EQ(state_.lines, document::Lines({"h", "!ello", "world"}));
}

TEST_F(KeySequence, TypingWithoutACurrentLineStillRemovesTheSavedMessage) {
  // The cursor on the row below the document's last line.
  state_.scroll_offset = 1;
  state_.cursor_row = 1;
  state_.minibuffer = "File saved successfully!";
  press({character(U'a')});
  EXPECT_EQ(state_.minibuffer, "");
  EXPECT_EQ(state_.lines, document::Lines({"hello", "world"}));
}

}  // namespace
}  // namespace wrenix::input
