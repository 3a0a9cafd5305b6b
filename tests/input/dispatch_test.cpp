/*
 * Turns small text pictures of an editor into states, passes key events to dispatch_key and
 * compares the effect it returns and the state it leaves with the expected ones. state_of parses a
 * picture and describe writes a state back in the same notation, so a mismatch reads as two texts.
 * The table tests give each key press a fresh state through DispatchKey::check, while KeySequence
 * carries one state from key to key. The pane height is the same for all presses, since scrolling
 * depends on it.
 */
#include "input/dispatch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "utf8/columns.hpp"

namespace wrenix::input {
namespace {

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

// A text pane of five rows: three lines of text between its borders.
constexpr std::uint64_t visible_rows = 3;

// An editor state written out: the document's lines joined by "\n", a "|" at the cursor,
// and the minibuffer's text, a "|" at its cursor in Minor and Major. In Edit the
// minibuffer's cursor is unused (entering a minibuffer mode puts it at the front), so it is
// neither written nor compared.
struct Picture {
  Mode mode;
  // Views, not copies: the text has to outlive the picture. The pictures here point at string
  // literals, so they can be copied into rows freely.
  std::string_view document;
  std::string_view minibuffer;
  std::uint64_t scroll = 0;  // lines above the text pane
};

// Takes the "|" out of `text`, returning where it stood in characters, or nothing.
std::optional<std::uint64_t> take_bar(std::string& text) {
  // Only the first bar is taken, so a text should hold one at most; a second would stay in as an
  // ordinary character.
  const std::size_t bar = text.find('|');
  if (bar == std::string::npos) {
    return std::nullopt;
  }
  text.erase(bar, 1);
  return utf8::char_count(std::string_view(text).substr(0, bar));
}

// An empty document gives one empty line, not none. If several lines had a bar, the last would set
// the cursor; with none, the cursor keeps its default.
EditorState state_of(const Picture& picture) {
  EditorState state;
  std::vector<std::string> lines;
  std::string_view rest = picture.document;
  while (true) {
    const std::size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    if (const std::optional<std::uint64_t> column = take_bar(line)) {
      // The line is not pushed yet, so lines.size() is its index. Rows count from the top of the
      // pane: a bar in the third line with scroll 1 gives 2 - 1 = row 1. The numbers are unsigned,
      // so a bar above the scrolled-to line would wrap round.
      state.cursor_row = lines.size() - picture.scroll;
      state.cursor_col = *column;
    }
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(end + 1);
  }
  state.lines = document::Lines(std::move(lines));
  state.scroll_offset = picture.scroll;
  state.mode = picture.mode;
  state.minibuffer = picture.minibuffer;
  // take_bar edits the minibuffer in place, so the text has to be assigned first. Without a bar
  // the cursor is 0.
  state.minibuffer_cursor = take_bar(state.minibuffer).value_or(0);
  return state;
}

std::string name_of(Mode mode) {
  constexpr const char* names[] = {"Edit", "Minor", "Major"};
  // The enum's value is the index, so the names must stand in the order of Mode's values.
  return names[static_cast<int>(mode)];
}

// The state in the notation of Picture, where a cursor off its text says so in words.
std::string describe(const EditorState& state) {
  // A column equal to the length is valid and puts the bar at the end. One beyond it is spelled
  // out: column 5 on "abc" gives "abc| (2 past the end)", which matches no well-formed picture.
  const auto with_bar = [](std::string_view text, std::uint64_t column) {
    const std::uint64_t length = utf8::char_count(text);
    std::string shown(text);
    if (column > length) {
      return shown + "| (" + std::to_string(column - length) + " past the end)";
    }
    // Columns count characters but insert takes bytes, hence the conversion.
    return shown.insert(utf8::byte_offset(text, column), "|");
  };
  std::ostringstream out;
  out << name_of(state.mode) << ", scroll " << state.scroll_offset << ":\n";
  const std::uint64_t cursor_line = document::current_index(state);
  for (std::size_t i = 0; i < state.lines.size(); ++i) {
    out << (i == cursor_line ? with_bar(state.lines[i], state.cursor_col)
                             : std::string(state.lines[i]))
        << "\n";
  }
  // No line above received the bar in this case, so without this the output would not show where
  // the cursor is.
  if (cursor_line >= state.lines.size()) {
    out << "| (on row " << state.cursor_row << ", below the last line)\n";
  }
  out << "minibuffer: "
      << (state.mode == Mode::Edit ? state.minibuffer
                                   : with_bar(state.minibuffer, state.minibuffer_cursor));
  return out.str();
}

struct Row {
  std::string name;
  KeyEvent key;
  Picture before;
  Picture after;
  // Rows that leave this out also assert that the key asks for nothing.
  Effect effect = Effect::None;
};

// The cursor in the middle of a line, text typed into the minibuffer.
constexpr Picture in_edit{Mode::Edit, "ab|c", "typed"};
constexpr Picture in_minor{Mode::Minor, "ab|c", "ty|ped"};
constexpr Picture in_major{Mode::Major, "ab|c", "ty|ped"};
constexpr Picture in_every_mode[] = {in_edit, in_minor, in_major};

class DispatchKey : public testing::Test {
 protected:
  // The expected picture goes through state_of and describe as well, so both sides are written by
  // the same rules and whatever describe omits is not checked.
  static void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name + " in " + name_of(row.before.mode));
      EditorState state = state_of(row.before);
      EXPECT_EQ(dispatch_key(state, visible_rows, row.key).effect, row.effect);
      EXPECT_EQ(describe(state), describe(state_of(row.after)));
    }
  }
};

// Chords match the lower-case letter and tolerate extra modifiers, and Alt wins when Ctrl+Alt+X
// holds both. Ctrl+S saves only in Minor and leaves the state as it was; elsewhere it types an
// "s". Typing in Edit also empties the minibuffer, which is why "typed" becomes "" in those rows.
TEST_F(DispatchKey, CharacterKeysFormOnlyTheThreeChordsAndAreTypedOtherwise) {
  check({
      {"Ctrl+S", character(U's', ctrl), in_edit, {Mode::Edit, "abs|c", ""}},
      {"Ctrl+S", character(U's', ctrl), in_minor, in_minor, Effect::Save},
      {"Ctrl+S", character(U's', ctrl), in_major, {Mode::Major, "ab|c", "tys|ped"}},
      {"Ctrl+Shift+s", character(U's', ctrl | shift), in_minor, in_minor, Effect::Save},
      {"Ctrl+Alt+s", character(U's', ctrl | alt), in_minor, in_minor, Effect::Save},
      {"s", character(U's'), in_minor, {Mode::Minor, "ab|c", "tys|ped"}},
      {"Alt+S", character(U's', alt), in_minor, {Mode::Minor, "ab|c", "tys|ped"}},
      {"Ctrl+upper-case S", character(U'S', ctrl), in_minor, {Mode::Minor, "ab|c", "tyS|ped"}},
      {"Ctrl+upper-case S", character(U'S', ctrl), in_edit, {Mode::Edit, "abS|c", ""}},
      {"Ctrl+Alt+X", character(U'x', ctrl | alt), in_edit, {Mode::Major, "ab|c", "|typed"}},
      {"Ctrl+Alt+X", character(U'x', ctrl | alt), in_minor, {Mode::Major, "ab|c", "|typed"}},
      {"Ctrl+upper-case X", character(U'X', ctrl), in_edit, {Mode::Edit, "abX|c", ""}},
      {"Alt+upper-case X", character(U'X', alt), in_major, {Mode::Major, "ab|c", "tyX|ped"}},
      {"x", character(U'x'), in_edit, {Mode::Edit, "abx|c", ""}},
      {"x", character(U'x'), in_major, {Mode::Major, "ab|c", "tyx|ped"}},
      {"Ctrl+A", character(U'a', ctrl), in_edit, {Mode::Edit, "aba|c", ""}},
      {"Alt+A", character(U'a', alt), in_major, {Mode::Major, "ab|c", "tya|ped"}},
      {"\u00e9", character(U'\u00e9'), in_edit, {Mode::Edit, "ab\u00e9|c", ""}},
      {"\u00e9", character(U'\u00e9'), in_minor, {Mode::Minor, "ab|c", "ty\u00e9|ped"}},
  });
}

// Entering the mode already active counts too: Ctrl+X in Minor turns "ty|ped" into "|typed",
// keeping the text and moving only the cursor.
TEST_F(DispatchKey, CtrlXAndAltXEnterTheirModeFromEveryMode) {
  std::vector<Row> rows;
  for (const Picture& before : in_every_mode) {
    rows.push_back({"Ctrl+X", character(U'x', ctrl), before, {Mode::Minor, "ab|c", "|typed"}});
    rows.push_back(
        {"Ctrl+Shift+X", character(U'x', ctrl | shift), before, {Mode::Minor, "ab|c", "|typed"}});
    rows.push_back({"Alt+X", character(U'x', alt), before, {Mode::Major, "ab|c", "|typed"}});
  }
  check(rows);
}

// Backspace changes neither text in the minibuffer modes. Enter there returns to Edit and drops
// the minibuffer's text, whereas in Edit both keys leave that text standing, unlike typed
// characters.
TEST_F(DispatchKey, BackspaceAndEnterDependOnTheModeAndIgnoreModifiers) {
  check({
      {"Backspace", key(KeyCode::Backspace), in_edit, {Mode::Edit, "a|c", "typed"}},
      {"Ctrl+Backspace", key(KeyCode::Backspace, ctrl), in_edit, {Mode::Edit, "a|c", "typed"}},
      {"Backspace", key(KeyCode::Backspace), in_minor, in_minor},
      {"Backspace", key(KeyCode::Backspace), in_major, in_major},
      {"Enter", key(KeyCode::Enter), in_edit, {Mode::Edit, "ab\n|c", "typed"}},
      {"Shift+Enter", key(KeyCode::Enter, shift), in_edit, {Mode::Edit, "ab\n|c", "typed"}},
      {"Enter", key(KeyCode::Enter), in_minor, {Mode::Edit, "ab|c", ""}},
      {"Alt+Enter", key(KeyCode::Enter, alt), in_major, {Mode::Edit, "ab|c", ""}},
  });
}

TEST_F(DispatchKey, ArrowsMoveTheDocumentCursorInEveryModeAndOnlyControlScrolls) {
  // From the middle of the text pane, which shows lines two to four.
  constexpr std::string_view before = "one\ntwo\nth|ree\nfour\nfive";
  // The cursor starts at line index 2, row 1 with scroll 1. Down moves it to index 3, row 2, still
  // visible, so the scroll stays. Ctrl+Down reaches the same line with scroll 2, so the row
  // remains 1; Ctrl+Up likewise ends at index 1 with scroll 0.
  const struct {
    std::string name;
    KeyEvent key;
    std::string_view after;
    std::uint64_t scroll_after;
  } moves[] = {
      {"Left", key(KeyCode::Left), "one\ntwo\nt|hree\nfour\nfive", 1},
      {"Ctrl+Left", key(KeyCode::Left, ctrl), "one\ntwo\nt|hree\nfour\nfive", 1},
      {"Right", key(KeyCode::Right), "one\ntwo\nthr|ee\nfour\nfive", 1},
      {"Alt+Right", key(KeyCode::Right, alt), "one\ntwo\nthr|ee\nfour\nfive", 1},
      {"Up", key(KeyCode::Up), "one\ntw|o\nthree\nfour\nfive", 1},
      {"Shift+Up", key(KeyCode::Up, shift), "one\ntw|o\nthree\nfour\nfive", 1},
      {"Alt+Up", key(KeyCode::Up, alt), "one\ntw|o\nthree\nfour\nfive", 1},
      {"Ctrl+Up", key(KeyCode::Up, ctrl), "one\ntw|o\nthree\nfour\nfive", 0},
      {"Ctrl+Shift+Up", key(KeyCode::Up, ctrl | shift), "one\ntw|o\nthree\nfour\nfive", 0},
      {"Down", key(KeyCode::Down), "one\ntwo\nthree\nfo|ur\nfive", 1},
      {"Shift+Down", key(KeyCode::Down, shift), "one\ntwo\nthree\nfo|ur\nfive", 1},
      {"Ctrl+Down", key(KeyCode::Down, ctrl), "one\ntwo\nthree\nfo|ur\nfive", 2},
      {"Ctrl+Alt+Down", key(KeyCode::Down, ctrl | alt), "one\ntwo\nthree\nfo|ur\nfive", 2},
  };
  std::vector<Row> rows;
  for (const Mode mode : {Mode::Edit, Mode::Minor, Mode::Major}) {
    const std::string_view minibuffer = mode == Mode::Edit ? "typed" : "ty|ped";
    for (const auto& move : moves) {
      rows.push_back({move.name,
                      move.key,
                      {mode, before, minibuffer, 1},
                      {mode, move.after, minibuffer, move.scroll_after}});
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
  for (const Picture& before : in_every_mode) {
    for (const auto& [name, event] : keys) {
      // The same picture stands on both sides, so mode, text, cursor and scroll must all survive.
      // That includes Esc, which does not leave a minibuffer mode.
      rows.push_back({name, event, before, before});
    }
  }
  check(rows);
}

// Whole key sequences, with the outcome written out; those that save are the turn's.
class KeySequence : public testing::Test {
 protected:
  KeySequence() { state_.lines = document::Lines({"hello", "world"}); }

  // The state carries over between keys and between calls. Each key must report no effect, so a
  // chord that saves cannot be pressed through here.
  void press(std::initializer_list<KeyEvent> keys) {
    for (const KeyEvent& k : keys) {
      EXPECT_EQ(dispatch_key(state_, visible_rows, k).effect, Effect::None);
    }
  }

  EditorState state_;
};

TEST_F(KeySequence, SwitchingBetweenMinibufferModesKeepsTheTextAndRestartsAtItsFront) {
  // The text grows "a", "ba", "cba": each switch puts the cursor back at 0, so the next letter
  // lands in front and leaves the cursor at 1.
  press({character(U'x', ctrl), character(U'a'), character(U'x', alt), character(U'b'),
         character(U'x', ctrl), character(U'c')});
  EXPECT_EQ(state_.mode, Mode::Minor);
  EXPECT_EQ(state_.minibuffer, "cba");
  EXPECT_EQ(state_.minibuffer_cursor, 1u);
}

TEST_F(KeySequence, TypingWithoutACurrentLineStillRemovesTheSavedMessage) {
  // The cursor on the row below the document's last line.
  state_.scroll_offset = 1;
  // Scroll 1 plus row 1 is line index 2, one past the last of the two lines at 0 and 1.
  state_.cursor_row = 1;
  state_.minibuffer = "File saved successfully!";
  press({character(U'a')});
  EXPECT_EQ(state_.minibuffer, "");
  // The letter is dropped: it neither joins the last line nor starts a new one.
  EXPECT_EQ(state_.lines, document::Lines({"hello", "world"}));
}

}  // namespace
}  // namespace wrenix::input
