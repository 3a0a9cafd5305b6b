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
  int cursor_col;
  int cursor_row;
};

std::string gutter(size_t number) {
  const auto digits = std::to_string(number);
  return std::string(4 - digits.size(), ' ') + digits + " ";
}

bool shows(const VirtualScreen& screen, const Shown& expected) {
  for (size_t i = 0; i < expected.lines.size(); ++i) {
    const auto row = gutter(i + 1) + expected.lines[i];
    if (pane_interior(screen, static_cast<int>(i) + 1) !=
        row.substr(0, row.find_last_not_of(' ') + 1)) {
      return false;
    }
  }
  const auto cursor = screen.cursor();
  return pane_interior(screen, static_cast<int>(expected.lines.size()) + 1).empty() &&
         trimmed_row(screen, kModeLineRow) == " " + expected.mode + " :: session.txt" &&
         trimmed_row(screen, kMinibufferRow) == expected.minibuffer &&
         cursor.col == expected.cursor_col && cursor.row == expected.cursor_row;
}

struct Step {
  std::string_view name;
  std::string_view key;
  Shown after;
};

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
  const auto original = read_file(e2e_data_dir() / "session.txt");
  TempDir dir;
  const auto file = dir.write("session.txt", original);
  PtySession session(editor_options("session.txt", dir.path()));
  ASSERT_TRUE(wait_for_first_frame(session)) << session.describe();
  const std::vector<Step> steps = {
      {"right", keys::kRight, {{"alpha", "beta"}, "Edit", "", 7, 1}},
      {"right again", keys::kRight, {{"alpha", "beta"}, "Edit", "", 8, 1}},
      {"an accented letter", "é", {{"alépha", "beta"}, "Edit", "", 9, 1}},
      // The cursor counts characters, so it parts from the text after a wide one.
      {"a wide character", "日", {{"alé日pha", "beta"}, "Edit", "", 10, 1}},
      {"enter splits the line", keys::kEnter, {{"alé日", "pha", "beta"}, "Edit", "", 6, 2}},
      {"backspace joins it again", keys::kBackspace, {{"alé日pha", "beta"}, "Edit", "", 10, 1}},
      {"down", keys::kDown, {{"alé日pha", "beta"}, "Edit", "", 10, 2}},
      {"left", keys::kLeft, {{"alé日pha", "beta"}, "Edit", "", 9, 2}},
      {"up", keys::kUp, {{"alé日pha", "beta"}, "Edit", "", 9, 1}},
      {"ctrl+x enters minor", keys::kCtrlX, {{"alé日pha", "beta"}, "Minor", "", 0, kMinibufferRow}},
      {"typing goes to the minibuffer",
       "a",
       {{"alé日pha", "beta"}, "Minor", "a", 1, kMinibufferRow}},
      {"typing on", "b", {{"alé日pha", "beta"}, "Minor", "ab", 2, kMinibufferRow}},
      {"enter leaves the minibuffer", keys::kEnter, {{"alé日pha", "beta"}, "Edit", "", 9, 1}},
      {"alt+x enters major", keys::kAltX, {{"alé日pha", "beta"}, "Major", "", 0, kMinibufferRow}},
      {"typing in major", "q", {{"alé日pha", "beta"}, "Major", "q", 1, kMinibufferRow}},
      {"ctrl+x from major", keys::kCtrlX, {{"alé日pha", "beta"}, "Minor", "q", 0, kMinibufferRow}},
      {"ctrl+s saves",
       keys::kCtrlS,
       {{"alé日pha", "beta"}, "Edit", "File saved successfully!", 9, 1}},
  };
  ASSERT_NO_FATAL_FAILURE(play(session, steps));
  EXPECT_EQ(read_file(file), "alé日pha\nbeta\n");
  session.send(keys::kEsc);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(read_file(file), "alé日pha\nbeta\n");
}

TEST(EditorEditingSession, EscInTheMinibufferEndsTheRunWithoutSaving) {
  const auto original = read_file(e2e_data_dir() / "session.txt");
  TempDir dir;
  const auto file = dir.write("session.txt", original);
  PtySession session(editor_options("session.txt", dir.path()));
  ASSERT_TRUE(wait_for_first_frame(session)) << session.describe();
  ASSERT_NO_FATAL_FAILURE(play(
      session, {
                   {"an edit", "Z", {{"Zalpha", "beta"}, "Edit", "", 7, 1}},
                   {"ctrl+x", keys::kCtrlX, {{"Zalpha", "beta"}, "Minor", "", 0, kMinibufferRow}},
                   {"half-typed text", "w", {{"Zalpha", "beta"}, "Minor", "w", 1, kMinibufferRow}},
               }));
  session.send(keys::kEsc);
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(read_file(file), original);
  // The frame stays, one row up: the cursor went to a fresh line below it.
  EXPECT_EQ(trimmed_row(session.screen(), kMinibufferRow - 1), "w") << "the last frame is gone";
}

}  // namespace
}  // namespace wrenix::e2e
