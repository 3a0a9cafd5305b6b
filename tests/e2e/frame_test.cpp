#include <gtest/gtest.h>
#include <sys/types.h>
#include <utf8proc.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/screen_fixture.hpp"
#include "support/repeat.hpp"

namespace wrenix::e2e {
namespace {

using support::repeat;

constexpr int black_color = 0;
constexpr int cyan = 6;
constexpr int light_magenta = 13;
constexpr int white = 15;

std::string colors_of(const ScreenCell& cell) {
  return std::string{color_letter(cell.fg), '/', color_letter(cell.bg)};
}

// Everything of the frame but the pane's interior: border, title, mode line and an empty
// minibuffer line, at whatever size the screen has.
testing::AssertionResult outline_intact(const VirtualScreen& screen, std::string_view file_path) {
  const int cols = screen.cols();
  const int bottom = screen.rows() - 3;
  std::string problems;
  const auto expect_row = [&](int row, const std::string& text) {
    if (screen.row_text(row) != text) {
      problems += "row " + std::to_string(row) + " reads |" + screen.row_text(row) + "|\n";
    }
  };
  const auto expect_colors = [&](int row, int first_col, int end_col, int fg, int bg) {
    for (int col = first_col; col < end_col; ++col) {
      const auto cell = screen.cell(col, row);
      if (cell.fg != fg || cell.bg != bg) {
        problems += "row " + std::to_string(row) + ", col " + std::to_string(col) + " is " +
                    colors_of(cell) + "\n";
      }
    }
  };
  expect_row(0, "┌Wrenedit" + repeat("─", cols - 10) + "┐");
  expect_colors(0, 0, 1, light_magenta, black_color);
  expect_colors(0, 1, 9, white, light_magenta);
  expect_colors(0, 9, cols, light_magenta, black_color);
  for (int row = 1; row < bottom; ++row) {
    for (const int col : {0, cols - 1}) {
      if (screen.cell(col, row).text != "│") {
        problems +=
            "no border at row " + std::to_string(row) + ", col " + std::to_string(col) + "\n";
      }
      expect_colors(row, col, col + 1, light_magenta, black_color);
    }
  }
  expect_row(bottom, "└" + repeat("─", cols - 2) + "┘");
  expect_colors(bottom, 0, cols, light_magenta, black_color);
  const std::string mode_line = " Edit :: " + std::string(file_path);
  expect_row(bottom + 1,
             mode_line + std::string(static_cast<size_t>(cols) - mode_line.size(), ' '));
  expect_colors(bottom + 1, 0, cols, black_color, white);
  expect_row(bottom + 2, std::string(static_cast<size_t>(cols), ' '));
  expect_colors(bottom + 2, 0, cols, cyan, black_color);
  if (problems.empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << problems << fixture_text(screen);
}

TEST(EditorFrame, TheFirstFrameShowsTheBorderedFileTheModeLineAndTheMinibuffer) {
  EditorSession session(editor_options("first_frame.txt"));
  EXPECT_TRUE(
      screen_matches(session.screen(), read_screen_fixture(e2e_data_dir() / "first_frame.screen")));
  EXPECT_EQ(session.screen().cursor(), (CursorState{.col = 6, .row = 1, .visible = true}));
  EXPECT_FALSE(session.screen().title_was_set());
  EXPECT_EQ(session.error_output(), "");
}

TEST(EditorFrame, AResizeRedrawsTheFrameAtTheNewSizeWithoutAKeyPress) {
  struct Size {
    std::string_view name;
    int cols;
    int rows;
  };
  const Size sizes[] = {{"smaller", 60, 16}, {"larger", 100, 30}};
  EditorSession session(editor_options("first_frame.txt"));
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.name);
    session.resize(size.cols, size.rows);
    ASSERT_TRUE(session.wait_until([&](const VirtualScreen& screen) {
      return screen.row_text(size.rows - 2).starts_with(" Edit :: ") &&
             screen.cursor() == CursorState{.col = 6, .row = 1, .visible = true};
    })) << session.describe();
    const auto& screen = session.screen();
    EXPECT_TRUE(outline_intact(screen, "first_frame.txt"));
    const std::string lines[] = {"   1 Hello, Wrenedit!", "   2 Café au lait", "   3",
                                 "   4   the end"};
    for (int row = 1; row < size.rows - 3; ++row) {
      const auto index = static_cast<size_t>(row - 1);
      EXPECT_EQ(pane_interior(screen, row), index < std::size(lines) ? lines[index] : "")
          << "row " << row;
    }
  }
}

// The write calls the process has made so far, as /proc/<pid>/io counts them; none where the
// kernel keeps no count.
std::optional<long> write_calls_of(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long value = 0;
  while (io >> name >> value) {
    if (name == "syscw:") {
      return value;
    }
  }
  return std::nullopt;
}

// The count once it has reached `at_least` and stayed there a moment: the kernel counts a
// write as the call returns, which can be just after the bytes reached the other side.
long settled_write_calls(pid_t pid, long at_least) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (write_calls_of(pid).value_or(0) < at_least &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return write_calls_of(pid).value_or(0);
}

// The frame and the cursor placed after it reach the terminal in one write, however the frame
// is drawn: cells written, rows shifted, the cursor sent to the minibuffer.
TEST(EditorFrame, EachTurnReachesTheTerminalInOneWrite) {
  struct Step {
    std::string_view name;
    std::string_view keys;
    CursorState cursor;  // where the turn's frame leaves the cursor
  };
  const Step steps[] = {
      {"a typed letter", "x", {.col = 7, .row = 1, .visible = true}},
      {"Enter, which moves the rows below down",
       keys::enter,
       {.col = 6, .row = 2, .visible = true}},
      {"Ctrl+X, to the minibuffer",
       keys::ctrl_x,
       {.col = 0, .row = minibuffer_row, .visible = true}},
  };
  SessionOptions options = editor_options("first_frame.txt");
  // The process's write calls are counted: the journal's one per edit would count too.
  options.environment.emplace_back("XDG_STATE_HOME=/proc/wrenix-state");
  EditorSession session(options);
  if (!write_calls_of(session.pid())) {
    GTEST_SKIP() << "this kernel counts no write calls in /proc/<pid>/io";
  }
  long before = settled_write_calls(session.pid(), 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    session.send(step.keys);
    ASSERT_TRUE(session.wait_until([&](const VirtualScreen& screen) {
      return screen.cursor() == step.cursor;
    })) << session.describe();
    // The next turn waits for a key, writing nothing meanwhile.
    const long after = settled_write_calls(session.pid(), before + 1);
    EXPECT_EQ(after - before, 1);
    before = after;
  }
}

// One visible character that is neither blank nor a control character itself.
bool is_placeholder(const std::string& cell_text) {
  utf8proc_int32_t code = -1;
  const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(cell_text.data()),
                                       static_cast<utf8proc_ssize_t>(cell_text.size()), &code);
  const bool control = code <= 0x20 || (code >= 0x7f && code < 0xa0);
  return length > 0 && static_cast<size_t>(length) == cell_text.size() && !control;
}

TEST(EditorFrame, ControlCharactersInTheFileShowAsPlaceholdersAndNeverReachTheTerminal) {
  // Each line of the file, and what its row must show: '#' a placeholder cell, ' ' a blank.
  struct Line {
    std::string_view bytes;
    std::string_view shown;
  };
  const Line lines[] = {
      {"\x1b]0;pwned\x07title", "#]0;pwned#title"},
      {"\x1b[2J\x1b[Hclear", "#[2J#[Hclear"},
      {"\x1b[31mred\x1b[10;10Hmoved", "#[31mred#[10;10Hmoved"},
      {"\xc2\x9b"
       "31mc1",
       "#31mc1"},
      {"tab\there\x7f", "tab here#"},
  };
  std::string content;
  for (const auto& line : lines) {
    content += std::string(line.bytes) + "\n";
  }
  TempDir dir;
  dir.write("controls.txt", content);
  EditorSession session(editor_options("controls.txt", dir.path()));
  const auto& screen = session.screen();
  for (size_t i = 0; i < std::size(lines); ++i) {
    const int row = static_cast<int>(i) + 1;
    // The row in the notation of `shown`, and its colours, one letter pair per cell.
    std::string seen;
    std::string colors;
    for (int col = 6; col < screen_cols - 1; ++col) {
      const auto cell = screen.cell(col, row);
      seen += cell.text.size() > 1 && is_placeholder(cell.text) ? "#" : cell.text;
      colors += colors_of(cell);
    }
    const auto shown = lines[i].shown;
    EXPECT_EQ(seen.substr(0, seen.find_last_not_of(' ') + 1), shown) << "row " << row;
    EXPECT_EQ(colors.substr(0, 3 * shown.size()), repeat("y/k", static_cast<int>(shown.size())))
        << "row " << row;
  }
  EXPECT_TRUE(outline_intact(screen, "controls.txt"));
  EXPECT_EQ(screen.cursor(), (CursorState{.col = 6, .row = 1, .visible = true}));
  EXPECT_FALSE(screen.title_was_set());
  EXPECT_EQ(session.output().find("\x1b]"), std::string::npos) << "an OSC reached the terminal";
  EXPECT_EQ(session.output().find("\xc2\x9b"), std::string::npos)
      << "a C1 CSI reached the terminal";
}

// The cells of a row from `col` up to the pane's right border, wide characters once each.
std::string row_text(const VirtualScreen& screen, int row, int col) {
  std::string text;
  for (; col < screen_cols - 1; ++col) {
    text += screen.cell(col, row).text;
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(EditorFrame, CjkTextIsWrittenAsItIsAndEveryEmojiOrAmbiguousCharacterIsFollowedByAMove) {
  TempDir dir;
  dir.write("cjk.txt", "日本語のテキスト\n漢字😀かな😀x\nЖé±x\n");
  EditorSession session(editor_options("cjk.txt", dir.path()));
  const auto& screen = session.screen();
  EXPECT_EQ(row_text(screen, 1, 6), "日本語のテキスト");
  EXPECT_EQ(row_text(screen, 2, 6), "漢字😀かな😀x");
  EXPECT_EQ(screen.cell(10, 2).text, "😀");
  EXPECT_EQ(screen.cell(18, 2).text, "x");
  EXPECT_EQ(row_text(screen, 3, 6), "Жé±x");
  EXPECT_TRUE(outline_intact(screen, "cjk.txt"));
  // Every terminal gives ideographs and kana two cells; emoji widths differ between them, and
  // East Asian Ambiguous characters (Cyrillic, é, ±) are two cells wide in CJK setups.
  const std::string& output = session.output();
  EXPECT_NE(output.find("日本語のテキスト"), std::string::npos);
  EXPECT_NE(output.find("かな"), std::string::npos);
  EXPECT_EQ(output.find("😀か"), std::string::npos);
  EXPECT_EQ(output.find("😀x"), std::string::npos);
  for (const std::string_view pair : {"Жé", "é±", "±x"}) {
    EXPECT_EQ(output.find(pair), std::string::npos) << pair;
  }
}

// The screen that reads the output (libvterm 0.1.4) draws U+1FA77 one cell wide, as xterm 379
// does; the editor counts it two. The cell after it must then show a blank in the pane's
// colours, never what the terminal held there.
TEST(EditorFrame, AnEmojiDrawnOneCellWideLeavesABlankAfterIt) {
  const std::string pink_heart = "\U0001FA77";
  TempDir dir;
  dir.write("emoji.txt", pink_heart + "x\nabcdefgh\n");
  EditorSession session(editor_options("emoji.txt", dir.path()));
  const auto& screen = session.screen();
  ASSERT_EQ(screen.cell(6, 1).text, pink_heart) << session.describe();
  EXPECT_EQ(screen.cell(7, 1).text, " ");
  EXPECT_EQ(screen.cell(7, 1).bg, black_color) << "the first frame left the cell unwritten";
  EXPECT_EQ(screen.cell(8, 1).text, "x");
  // Over a row of text: the emoji's second cell held "b". The cursor counts characters.
  session.send(std::string(keys::down) + pink_heart);
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& shown) {
    return shown.cursor() == CursorState{7, 2, true};
  })) << session.describe();
  EXPECT_EQ(screen.cell(6, 2).text, pink_heart);
  EXPECT_EQ(screen.cell(7, 2).text, " ") << session.describe();
  EXPECT_EQ(row_text(screen, 2, 8), "abcdefgh");
}

}  // namespace
}  // namespace wrenix::e2e
