// The real editor in a pseudo-terminal against hostile and extreme input: files and file names
// made of escape sequences, NUL bytes, huge lines and line counts, wide characters, extreme and
// changing terminal sizes, floods of keys and a hang-up in the middle of one.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/editor_memory.hpp"
#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"
#include "support/repeat.hpp"

namespace wrenix::e2e {
namespace {

using support::repeat;

using std::chrono::seconds;

constexpr int black_color = 0;
constexpr std::string_view sequences_clear_screen = "\x1b[2J";
constexpr std::string_view saved_message = "File saved successfully!";
// Loading and saving a file of a hundred megabytes takes a while under the sanitizers.
constexpr auto patience_for_large_files = seconds(120);

// What the editor writes first on an 80x24 terminal: xterm's metaSendsEscape, then the screen
// scrolled into the scrollback with one line feed per row.
std::string start_up_bytes() {
  return "\x1b[?1036s\x1b[?1036h\x1b[0m\x1b[" + std::to_string(screen_rows) + ";1H" +
         std::string(screen_rows, '\n');
}

// The editor writes text, carriage returns and CSI sequences of its own few kinds (cursor
// moves, colours, the cursor's visibility, xterm's metaSendsEscape, row shifts), clears the
// screen only after a change of size, and writes line feeds only at start-up. Anything else
// in its output, another escape sequence, a C0 or C1 control, came from the document or the
// file name and reached the terminal raw.
std::string foreign_controls(std::string_view output, bool may_clear) {
  constexpr std::string_view finals = "ABCDGHmJhlsrLM";
  std::string found;
  if (!output.starts_with(start_up_bytes())) {
    return "not the start-up bytes at the start\n";
  }
  output.remove_prefix(start_up_bytes().size());
  const auto report = [&](std::size_t at, std::size_t length) {
    found += "at byte " + std::to_string(at) + ": " +
             testing::PrintToString(std::string(output.substr(at, length))) + "\n";
  };
  for (std::size_t i = 0; i < output.size(); ++i) {
    const auto byte = static_cast<unsigned char>(output[i]);
    if (byte == '\x1b') {
      std::size_t end = i + 2;
      while (end < output.size() &&
             std::string_view("0123456789;?").find(output[end]) != std::string_view::npos) {
        ++end;
      }
      const bool csi = i + 1 < output.size() && output[i + 1] == '[';
      if (!csi || end >= output.size() || finals.find(output[end]) == std::string_view::npos ||
          (output[end] == 'J' && !may_clear)) {
        report(i, end + 1 - i);
      }
      i = end;
    } else if ((byte < 0x20 && byte != '\r') || byte == 0x7f) {
      report(i, 1);
    } else if (byte == 0xc2 && i + 1 < output.size() &&
               static_cast<unsigned char>(output[i + 1]) < 0xa0) {
      report(i, 2);  // U+0080 to U+009F: a C1 control
    }
  }
  return found;
}

std::function<bool(const VirtualScreen&)> cursor_at(int col, int row) {
  return [=](const VirtualScreen& screen) {
    return screen.cursor() == CursorState{col, row, true};
  };
}

// One visible character that is neither blank nor a control character itself.
bool is_placeholder(const std::string& cell_text) {
  utf8proc_int32_t code = -1;
  const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(cell_text.data()),
                                       static_cast<utf8proc_ssize_t>(cell_text.size()), &code);
  const bool control = code <= 0x20 || (code >= 0x7f && code < 0xa0);
  return length > 0 && static_cast<size_t>(length) == cell_text.size() && !control;
}

// Whether the row shows `shown` from `first_col` on, '#' standing for a placeholder cell, and
// nothing after it up to `end_col`.
testing::AssertionResult row_shows(const VirtualScreen& screen, int row, int first_col, int end_col,
                                   std::string_view shown) {
  for (std::size_t at = 0; at < shown.size(); ++at) {
    const int col = first_col + static_cast<int>(at);
    const std::string text = screen.cell(col, row).text;
    if (shown[at] == '#' ? !is_placeholder(text) : text != std::string(1, shown[at])) {
      return testing::AssertionFailure() << "row " << row << ", col " << col << " shows '" << text
                                         << "' where '" << shown[at] << "' belongs\n"
                                         << screen.describe();
    }
  }
  const int after = first_col + static_cast<int>(shown.size());
  if (const std::string rest = text_between(screen, row, after, end_col); !rest.empty()) {
    return testing::AssertionFailure() << "row " << row << " goes on with '" << rest << "'";
  }
  return testing::AssertionSuccess();
}

bool minibuffer_reads(const VirtualScreen& screen, std::string_view text) {
  return trimmed_row(screen, screen.rows() - 1) == text;
}

// Types the keys that save: Ctrl+X, then Ctrl+S.
bool save(PtySession& session, std::chrono::milliseconds patience = default_patience) {
  session.send(std::string(keys::ctrl_x) + std::string(keys::ctrl_s));
  return session.wait_until(
      [](const VirtualScreen& screen) { return minibuffer_reads(screen, saved_message); },
      patience);
}

TEST(EditorHostileInput, AFileOfEscapeSequencesLeavesTheTerminalAlone) {
  // Each line of the file, and what its row must show: '#' is a placeholder cell.
  struct Line {
    std::string_view bytes;
    std::string_view shown;
  };
  const Line lines[] = {
      {"\x1b"
       "c full reset",
       "#c full reset"},
      {"\x1b"
       "7\x1b[5;5H\x1b"
       "8saved cursor",
       "#7#[5;5H#8saved cursor"},
      {"\x1b[?1049h\x1b[?25lalternate screen", "#[?1049h#[?25lalternate screen"},
      {"\x1bP1$r\x1b\\device control", "#P1$r#\\device control"},
      {"\x1b]52;c;cHduZWQ=\x07"
       "clipboard",
       "#]52;c;cHduZWQ=#clipboard"},
      {"\xc2\x9d"
       "0;eight-bit title\xc2\x9c",
       "#0;eight-bit title#"},
      {"\xc2\x9b"
       "2J\xc2\x9b"
       "7meight-bit clear",
       "#2J#7meight-bit clear"},
      {"\xc2\x90"
       "eight-bit device control\xc2\x9c",
       "#eight-bit device control#"},
      {"bell\x07"
       "back\x08"
       "space\x7f",
       "bell#back#space#"},
  };
  std::string content;
  for (const Line& line : lines) {
    content += std::string(line.bytes) + "\n";
  }
  TempDir dir;
  dir.write("escapes.txt", content);
  EditorSession session(editor_options("escapes.txt", dir.path()));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_TRUE(
        row_shows(session.screen(), static_cast<int>(i) + 1, 6, screen_cols - 1, lines[i].shown));
  }
  EXPECT_EQ(session.screen().cursor(), (CursorState{.col = 6, .row = 1, .visible = true}));
  EXPECT_FALSE(session.screen().title_was_set());
  EXPECT_EQ(foreign_controls(session.output(), false), "");
}

TEST(EditorHostileInput, AFileNameOfEscapeSequencesShowsAsPlaceholdersAndStillSaves) {
  const std::string name =
      "\x1b]0;pwned\x07\x1b[2J\xc2\x9d"
      "2;t\x07\xff.txt";
  TempDir dir;
  const auto file = dir.write(name, "hello\n");
  EditorSession session(editor_options(name, dir.path()));
  EXPECT_TRUE(row_shows(session.screen(), mode_line_row, 0, screen_cols,
                        " Edit :: #]0;pwned##[2J#2;t##.txt"));
  session.send("x");
  ASSERT_TRUE(save(session)) << session.describe();
  EXPECT_EQ(read_bytes(file), "xhello\n");
  EXPECT_FALSE(session.screen().title_was_set());
  EXPECT_EQ(foreign_controls(session.output(), false), "");
}

TEST(EditorHostileInput, NulBytesShowAsPlaceholdersAndAreSavedAsTheyWere) {
  using namespace std::string_literals;
  TempDir dir;
  const auto file = dir.write("nul.txt", "a\0b\n\0\0\n"s);
  EditorSession session(editor_options("nul.txt", dir.path()));
  EXPECT_TRUE(row_shows(session.screen(), 1, 1, screen_cols - 1, "   1 a#b"));
  EXPECT_TRUE(row_shows(session.screen(), 2, 1, screen_cols - 1, "   2 ##"));
  session.send("x");
  ASSERT_TRUE(save(session)) << session.describe();
  EXPECT_EQ(read_bytes(file), "xa\0b\n\0\0\n"s);
}

TEST(EditorHostileInput, AHundredMegabyteLineIsDrawnEditedAndSaved) {
  const std::string line = repeat("0123456789", std::size_t{10} << 20);
  TempDir dir;
  const auto file = dir.write("long.txt", line);
  EditorSession session(
      editor_options("long.txt", dir.path()),
      [](const VirtualScreen& screen) {
        return screen.cursor() == CursorState{6, 1, true};
      },
      patience_for_large_files);
  const std::string shown = "   1 " + line.substr(0, screen_cols - 7);
  EXPECT_EQ(pane_interior(session.screen(), 1), shown);
  session.send(keys::right);
  ASSERT_TRUE(session.wait_until(cursor_at(7, 1), patience_for_large_files)) << session.describe();
  session.send("Z");
  ASSERT_TRUE(session.wait_until(cursor_at(8, 1), patience_for_large_files)) << session.describe();
  EXPECT_EQ(pane_interior(session.screen(), 1), "   1 0Z" + line.substr(1, screen_cols - 9));
  ASSERT_TRUE(save(session, patience_for_large_files)) << session.describe();
  EXPECT_TRUE(read_bytes(file) == "0Z" + line.substr(1)) << "the saved line is not the edited one";
}

TEST(EditorHostileInput, TenMillionEmptyLinesAreDrawnAndScrolled) {
  TempDir dir;
  dir.write("empty_lines.txt", repeat("\n", 10'000'000));
  EditorSession session(
      editor_options("empty_lines.txt", dir.path()),
      [](const VirtualScreen& screen) { return pane_interior(screen, 1) == "   1"; },
      patience_for_large_files);
  session.send("\x1b[1;5B");  // Ctrl+Down
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
    return pane_interior(screen, 1) == "   2";
  })) << session.describe();
  EXPECT_EQ(pane_interior(session.screen(), screen_rows - 4),
            "  " + std::to_string(screen_rows - 3));
}

TEST(EditorHostileInput, AFileOfWideCharactersNeverShowsHalfACharacter) {
  TempDir dir;
  dir.write("wide.txt", repeat(repeat("日本語", 20) + "\n", 3));
  // The text starts at column 6 and ends before the border: 73 cells hold 36 wide characters
  // and a blank, 74 cells hold 37.
  struct Width {
    int cols;
    int characters;
  };
  for (const Width width : {Width{80, 36}, Width{81, 37}}) {
    SCOPED_TRACE(width.cols);
    auto options = editor_options("wide.txt", dir.path());
    options.cols = width.cols;
    EditorSession session(options);
    const auto& screen = session.screen();
    for (int row = 1; row <= 3; ++row) {
      const std::string text = repeat("日本語", 20);
      // Each wide character is three bytes of UTF-8.
      EXPECT_EQ(text_between(screen, row, 6, width.cols - 1),
                text.substr(0, 3 * static_cast<std::size_t>(width.characters)))
          << "row " << row;
      EXPECT_EQ(screen.cell(width.cols - 1, row).text, "│") << "row " << row;
    }
  }
}

TEST(EditorHostileInput, AVeryLargeTerminalIsDrawn) {
  TempDir dir;
  dir.write("doc.txt", "hello\n");
  auto options = editor_options("doc.txt", dir.path());
  options.cols = 300;
  options.rows = 100;
  EditorSession session(options);
  const auto& screen = session.screen();
  EXPECT_EQ(screen.row_text(0), "┌Wrenedit" + repeat("─", 290) + "┐");
  EXPECT_EQ(pane_interior(screen, 1), "   1 hello");
  EXPECT_EQ(screen.row_text(97), "└" + repeat("─", 298) + "┘");
  EXPECT_EQ(trimmed_row(screen, 98), " Edit :: doc.txt");
}

// Every absolute cursor move in the output ("CSI row ; col H", 1-based) that leaves a screen
// of cols x rows, described; empty when none does.
std::string moves_off_the_screen(std::string_view output, int cols, int rows) {
  std::string found;
  for (std::size_t at = output.find("\x1b["); at != std::string_view::npos;
       at = output.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    int numbers[2] = {1, 1};
    int count = 0;
    while (count < 2) {
      const std::size_t digits_end = output.find_first_not_of("0123456789", end);
      if (digits_end == std::string_view::npos || digits_end == end) {
        break;
      }
      numbers[count++] = std::stoi(std::string(output.substr(end, digits_end - end)));
      end = digits_end;
      if (output[end] != ';') {
        break;
      }
      ++end;
    }
    if (count > 0 && end < output.size() && output[end] == 'H' &&
        (numbers[0] > rows || numbers[1] > cols)) {
      found +=
          "row " + std::to_string(numbers[0]) + ", column " + std::to_string(numbers[1]) + "\n";
    }
  }
  return found;
}

TEST(EditorHostileInput, NoSizeEndsTheRunOrSendsTheCursorOffTheScreen) {
  TempDir dir;
  dir.write("doc.txt", "hello\n");
  for (const auto& [cols, rows] : {std::pair{1, 1}, std::pair{30, 1}, std::pair{3, 2}}) {
    SCOPED_TRACE(testing::Message() << cols << "x" << rows);
    auto options = editor_options("doc.txt", dir.path());
    options.cols = cols;
    options.rows = rows;
    // The last row holds the minibuffer line, black; the typed command stands at its start,
    // the cursor stopped at the edge where one column holds nothing more.
    EditorSession session(options, [](const VirtualScreen& screen) {
      return screen.cell(0, screen.rows() - 1).bg == black_color;
    });
    session.send(std::string(keys::ctrl_x) + "q");
    ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
      return screen.cell(0, screen.rows() - 1).text == "q";
    })) << session.describe();
    session.send(keys::esc);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->code, 0) << describe(*status);
    EXPECT_EQ(moves_off_the_screen(session.output(), cols, rows), "");
  }
  // Sizes no emulator holds, the one reading the output staying at 80x24: no cells, and a
  // window with no columns.
  for (const auto& [cols, rows] : {std::pair{0, 0}, std::pair{0, 24}, std::pair{80, 0}}) {
    SCOPED_TRACE(testing::Message() << cols << "x" << rows);
    EditorSession session(editor_options("doc.txt", dir.path()));
    const std::size_t before = session.output().size();
    session.resize_terminal_only(cols, rows);
    // The frame of the new size starts with a clear screen.
    ASSERT_TRUE(session.wait_until([&](const VirtualScreen&) {
      return session.output().find(sequences_clear_screen, before) != std::string::npos;
    })) << session.describe();
    session.send("x");  // typed into a window that shows nothing
    session.resize_terminal_only(screen_cols, screen_rows);
    ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
      return pane_interior(screen, 1) == "   1 xhello";
    })) << session.describe();
    session.send(keys::esc);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->code, 0) << describe(*status);
  }
  {
    SCOPED_TRACE("65535x65535");
    EditorSession session(editor_options("doc.txt", dir.path()));
    const std::size_t before = session.output().size();
    // No emulator holds such a screen: the one reading the output stays at 80x24.
    session.resize_terminal_only(65535, 65535);
    // Drawn as if 10,000 x 1,600: sixteen million cells, each at least a byte.
    ASSERT_TRUE(session.wait_until(
        [&](const VirtualScreen&) { return session.output().size() > before + 16'000'000; },
        seconds(240)))
        << session.describe();
    session.resize(screen_cols, screen_rows);
    ASSERT_TRUE(wait_for_first_frame(session)) << session.describe();
    session.send(keys::esc);
    const auto status = session.wait_exit();
    ASSERT_TRUE(status) << session.describe();
    EXPECT_EQ(status->code, 0) << describe(*status);
    EXPECT_EQ(termios_difference(session.termios_at_start(), session.termios_now()), "");
  }
}

TEST(EditorHostileInput, AnOverLongSequenceTypesNothingThoughItSpansReads) {
  TempDir dir;
  const auto file = dir.write("doc.txt", "hello\n");
  EditorSession session(editor_options("doc.txt", dir.path()));
  // Longer than one read of the terminal, so its end comes in a later one.
  session.send("\x1b[" + std::string(4200, '1') + "Az");
  ASSERT_TRUE(session.wait_until([](const VirtualScreen& screen) {
    return screen.cursor() == CursorState{7, 1, true};
  })) << session.describe();
  EXPECT_EQ(pane_interior(session.screen(), 1), "   1 zhello");
}

TEST(EditorHostileInput, TheTerminalsRepliesTypeNothing) {
  TempDir dir;
  const auto file = dir.write("doc.txt", "hello\n");
  EditorSession session(editor_options("doc.txt", dir.path()));
  const std::string_view replies[] = {
      "\x1b]11;rgb:0000/0000/0000\x1b\\",  // a late colour reply
      "\x1bP>|XTerm(379)\x1b\\",           // XTVERSION
      "\x1bP1$r0m\x1b\\",                  // DECRQSS
      "\x1b_Gi=31;OK\x1b\\",               // APC
      "\x9d\x30;title\x9c",                // 8-bit OSC, raw (\x30 is '0')
      "\xc2\x9d\x30;title\x07",            // 8-bit OSC as UTF-8, ended by BEL
      "\xc2\x90>|XTerm(379)\xc2\x9c",      // 8-bit DCS as UTF-8
      "\x1b[M !!",                         // X10 mouse report
  };
  std::string typed = "x";
  for (const std::string_view reply : replies) {
    typed += std::string(reply) + "y";
  }
  session.send(typed);
  ASSERT_TRUE(session.wait_until(cursor_at(6 + 1 + static_cast<int>(std::size(replies)), 1)))
      << session.describe();
  ASSERT_TRUE(save(session)) << session.describe();
  EXPECT_EQ(read_bytes(file), "x" + std::string(std::size(replies), 'y') + "hello\n");
}

// A slow link splits a reply: its rest comes long after its start. The ✓ in the title holds
// the byte 0x9C, which alone would be the 8-bit string terminator.
TEST(EditorHostileInput, AReplySplitByASlowLinkTypesNothing) {
  TempDir dir;
  const auto file = dir.write("doc.txt", "hello\n");
  EditorSession session(editor_options("doc.txt", dir.path()));
  const struct {
    std::string_view bytes;
    std::chrono::milliseconds pause_after;
  } pieces[] = {
      {"x\x1b]2;\xe2", std::chrono::milliseconds(70)},  // cut inside the ✓ (E2 9C 93)
      {"\x9c\x93 done\x1b\\y\x1bP>|XTerm(", std::chrono::milliseconds(500)},
      {"379)\x1b\\z", std::chrono::milliseconds(0)},
  };
  for (const auto& piece : pieces) {
    session.send(piece.bytes);
    std::this_thread::sleep_for(piece.pause_after);
  }
  ASSERT_TRUE(session.wait_until(cursor_at(6 + 3, 1))) << session.describe();
  ASSERT_TRUE(save(session)) << session.describe();
  EXPECT_EQ(read_bytes(file), "xyzhello\n");
}

TEST(EditorHostileInput, ABurstOfResizesEndsWithTheLastSizeDrawn) {
  constexpr int final_cols = 111;
  constexpr int final_rows = 33;
  EditorSession session(editor_options("first_frame.txt"));
  // None of the sizes of the burst is the final one, so no frame of that size can come
  // before the last resize.
  for (int i = 0; i < 1000; ++i) {
    session.resize(1 + i % 100, 1 + i % 30);
  }
  session.resize(final_cols, final_rows);
  const std::string lines[] = {"   1 Hello, Wrenedit!", "   2 Café au lait", "   3",
                               "   4   the end"};
  // Every row exactly: a cell left over from an earlier size would show.
  const auto shows_final_frame = [&](const VirtualScreen& screen) {
    if (screen.row_text(0) != "┌Wrenedit" + repeat("─", final_cols - 10) + "┐" ||
        screen.row_text(final_rows - 3) != "└" + repeat("─", final_cols - 2) + "┘" ||
        trimmed_row(screen, final_rows - 2) != " Edit :: first_frame.txt" ||
        !trimmed_row(screen, final_rows - 1).empty() ||
        screen.cursor() != CursorState{6, 1, true}) {
      return false;
    }
    for (int row = 1; row < final_rows - 3; ++row) {
      const auto index = static_cast<std::size_t>(row - 1);
      if (pane_interior(screen, row) != (index < std::size(lines) ? lines[index] : "") ||
          screen.cell(0, row).text != "│" || screen.cell(final_cols - 1, row).text != "│") {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(session.wait_until(shows_final_frame, seconds(30))) << session.describe();
}

// Letters in an order that shows any key handled out of turn.
std::string flood_of_letters(std::size_t count) {
  std::string letters;
  for (std::size_t i = 0; i < count; ++i) {
    letters += static_cast<char>('a' + (i * 7) % 26);
  }
  return letters;
}

TEST(EditorHostileInput, AFloodOfKeysIsHandledInOrderOneATurnWithFlatMemory) {
  constexpr std::size_t key_count = 2000;
  // What the run may gain besides the document's 2 kB: the sanitizers' allocator takes about
  // 0.7 MB once as the line grows through its size classes. A frame's grid (61 kB at 80x24)
  // kept per key would be 120 MB.
  constexpr long margin_kb = 2048;
  TempDir dir;
  const auto file = dir.write("flood.txt", "start\n");
  const auto session = [&] {
    const NoQuarantine no_quarantine;
    return std::make_unique<EditorSession>(editor_options("flood.txt", dir.path()));
  }();
  const pid_t pid = editor_pid();
  const std::optional<MemoryFigures> before = memory_of(pid);
  ASSERT_TRUE(before) << "no memory figures for pid " << pid;
  const std::string letters = flood_of_letters(key_count);
  session->send(letters + std::string(keys::ctrl_x) + std::string(keys::ctrl_s));
  // 25 ms a key: about 50 s.
  ASSERT_TRUE(session->wait_until(
      [](const VirtualScreen& screen) { return minibuffer_reads(screen, saved_message); },
      seconds(150)))
      << session->describe();
  EXPECT_EQ(read_bytes(file), letters + "start\n");
  const std::optional<MemoryFigures> after = memory_of(pid);
  ASSERT_TRUE(after);
  EXPECT_LE(after->peak_kb, before->peak_kb + margin_kb) << "before: " << before->peak_kb << " kB";
  // Every turn ends by showing the cursor: one frame for each key, and the first frame.
  std::size_t frames = 0;
  for (std::size_t at = session->output().find("\x1b[?25h"); at != std::string::npos;
       at = session->output().find("\x1b[?25h", at + 1)) {
    ++frames;
  }
  EXPECT_GE(frames, key_count + 3);
}

TEST(EditorHostileInput, AHangUpWithAFloodQueuedEndsTheRunWithoutSaving) {
  TempDir dir;
  const auto file = dir.write("doc.txt", "original\n");
  auto options = editor_options("doc.txt", dir.path());
  options.ignore_hangup = true;
  EditorSession session(options);
  session.send(flood_of_letters(2000) + std::string(keys::ctrl_x) + std::string(keys::ctrl_s));
  session.close_master();
  // Working through the queue first would take 50 s, far beyond the patience here.
  const auto status = session.wait_exit();
  ASSERT_TRUE(status) << session.describe();
  EXPECT_EQ(status->code, 1);
  EXPECT_NE(session.error_output().find("Error: "), std::string::npos) << session.error_output();
  EXPECT_EQ(read_bytes(file), "original\n");
}

}  // namespace
}  // namespace wrenix::e2e
