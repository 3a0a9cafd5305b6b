/*
 * Plays whole editing sessions against the real editor in a pseudo-terminal. Each step sends one
 * key and waits until the screen shows the expected lines, mode, minibuffer and cursor. The steps
 * build on one another, so a step's expected screen includes the earlier edits. Once the keys are
 * played, Esc ends the run and the file's bytes show what was saved.
 */
#include <gtest/gtest.h>

#include <vector>

#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"

namespace wrenix::e2e {
namespace {

// What the screen shows after a key: the document lines from the pane's first row on, the
// mode, the minibuffer and the cursor's cell.
struct Shown {
  std::vector<std::string> lines;
  std::string mode;
  std::string minibuffer;
  // Counted in screen cells from 0: the border and the five-cell gutter put a line's first
  // character at 6.
  int cursor_col;
  int cursor_row;
};

// Right-aligns the number in four cells and adds a blank: 1 gives "   1 ". The number may have at
// most four digits, because the subtraction is unsigned.
std::string gutter(size_t number) {
  const auto digits = std::to_string(number);
  return std::string(4 - digits.size(), ' ') + digits + " ";
}

bool shows(const VirtualScreen& screen, const Shown& expected) {
  for (size_t i = 0; i < expected.lines.size(); ++i) {
    const auto row = gutter(i + 1) + expected.lines[i];
    // Row 0 is the border, so line i stands on row i + 1. The expected row loses its trailing
    // blanks because pane_interior cuts them from the screen's row as well.
    if (pane_interior(screen, static_cast<int>(i) + 1) !=
        row.substr(0, row.find_last_not_of(' ') + 1)) {
      return false;
    }
  }
  const auto cursor = screen.cursor();
  // The row after the last expected line must be empty, or a leftover line would go unnoticed.
  return pane_interior(screen, static_cast<int>(expected.lines.size()) + 1).empty() &&
         trimmed_row(screen, mode_line_row) == " " + expected.mode + " :: session.txt" &&
         trimmed_row(screen, minibuffer_row) == expected.minibuffer &&
         cursor.col == expected.cursor_col && cursor.row == expected.cursor_row;
}

struct Step {
  std::string_view name;
  std::string_view key;
  Shown after;
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function, so
// callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
void play(PtySession& session, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // One key at a time: the editor handles one per turn and then pauses.
    session.send(step.key);
    ASSERT_TRUE(session.wait_until([&](const VirtualScreen& screen) {
      return shows(screen, step.after);
    })) << session.describe();
  }
}

TEST(EditorEditingSession, EditsSwitchesModesAndSaves) {
  const auto original = read_bytes(e2e_data_dir() / "session.txt");
  TempDir dir;
  // The session edits a copy, so the shared data file stays as it is for other tests.
  const auto file = dir.write("session.txt", original);
  EditorSession session(editor_options("session.txt", dir.path()));
  // Cursor columns are 6 plus the characters before the cursor: joining the lines puts it after
  // the four of "alé日", at 10. Leaving the minibuffer brings it back to its place in the text,
  // here 9.
  const std::vector<Step> steps = {
      {"right", keys::right, {{"alpha", "beta"}, "Edit", "", 7, 1}},
      {"right again", keys::right, {{"alpha", "beta"}, "Edit", "", 8, 1}},
      {"an accented letter", "é", {{"alépha", "beta"}, "Edit", "", 9, 1}},
      // The cursor counts characters, so it parts from the text after a wide one.
      {"a wide character", "日", {{"alé日pha", "beta"}, "Edit", "", 10, 1}},
      {"enter splits the line", keys::enter, {{"alé日", "pha", "beta"}, "Edit", "", 6, 2}},
      {"backspace joins it again", keys::backspace, {{"alé日pha", "beta"}, "Edit", "", 10, 1}},
      {"down", keys::down, {{"alé日pha", "beta"}, "Edit", "", 10, 2}},
      {"left", keys::left, {{"alé日pha", "beta"}, "Edit", "", 9, 2}},
      {"up", keys::up, {{"alé日pha", "beta"}, "Edit", "", 9, 1}},
      {"ctrl+x enters minor", keys::ctrl_x, {{"alé日pha", "beta"}, "Minor", "", 0, minibuffer_row}},
      {"typing goes to the minibuffer",
       "a",
       {{"alé日pha", "beta"}, "Minor", "a", 1, minibuffer_row}},
      {"typing on", "b", {{"alé日pha", "beta"}, "Minor", "ab", 2, minibuffer_row}},
      {"enter leaves the minibuffer", keys::enter, {{"alé日pha", "beta"}, "Edit", "", 9, 1}},
      {"alt+x enters major", keys::alt_x, {{"alé日pha", "beta"}, "Major", "", 0, minibuffer_row}},
      {"typing in major", "q", {{"alé日pha", "beta"}, "Major", "q", 1, minibuffer_row}},
      {"ctrl+x from major", keys::ctrl_x, {{"alé日pha", "beta"}, "Minor", "q", 0, minibuffer_row}},
      {"ctrl+s saves",
       keys::ctrl_s,
       {{"alé日pha", "beta"}, "Edit", "File saved successfully!", 9, 1}},
  };
  ASSERT_NO_FATAL_FAILURE(play(session, steps));
  // Checked while the editor still runs, so the bytes come from Ctrl+S; the same check after the
  // exit shows that Esc changed nothing.
  EXPECT_EQ(read_bytes(file), "alé日pha\nbeta\n");
  session.send(keys::esc);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(read_bytes(file), "alé日pha\nbeta\n");
}

// Esc leaves the editor even from the minibuffer, with exit code 0, and the typed "Z" never
// reaches the file.
TEST(EditorEditingSession, EscInTheMinibufferEndsTheRunWithoutSaving) {
  const auto original = read_bytes(e2e_data_dir() / "session.txt");
  TempDir dir;
  const auto file = dir.write("session.txt", original);
  EditorSession session(editor_options("session.txt", dir.path()));
  ASSERT_NO_FATAL_FAILURE(play(
      session, {
                   {"an edit", "Z", {{"Zalpha", "beta"}, "Edit", "", 7, 1}},
                   {"ctrl+x", keys::ctrl_x, {{"Zalpha", "beta"}, "Minor", "", 0, minibuffer_row}},
                   {"half-typed text", "w", {{"Zalpha", "beta"}, "Minor", "w", 1, minibuffer_row}},
               }));
  session.send(keys::esc);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(read_bytes(file), original);
  // The frame stays, one row up: the cursor went to a fresh line below it.
  EXPECT_EQ(trimmed_row(session.screen(), minibuffer_row - 1), "w") << "the last frame is gone";
}

}  // namespace
}  // namespace wrenix::e2e
