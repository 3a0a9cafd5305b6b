// Runs a whole editing session without a terminal: a document, then the bytes a terminal
// sends, decoded and played turn by turn through the main loop's own turn, with every frame
// it composes and the state after every turn checked.
//
// Input: two bytes of columns (little-endian, modulo 301) and one of rows (modulo 101); the
// file's name up to a 0xFF byte; the document up to the next 0xFF; then the terminal's bytes,
// in which each 0xFE starts a resize to the size in the three bytes after it. 0xFF and 0xFE
// never occur in UTF-8, so a seed can be written as plain text around them.
#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "document/document_pieces.hpp"
#include "document/editor_state.hpp"
#include "document/start_state.hpp"
#include "scratch_dir.hpp"
#include "screen/layout.hpp"
#include "screen/palette.hpp"
#include "shell/turn.hpp"
#include "support/loaded_document.hpp"
#include "support/scripted_terminal.hpp"
#include "utf8/columns.hpp"
#include "utf8/validation.hpp"

namespace wrenix::shell {
namespace {

using fuzz::check;

constexpr char end_of_field = '\xff';
constexpr char resize_mark = '\xfe';
constexpr std::size_t size_bytes = 3;
constexpr unsigned most_columns = 300;
constexpr unsigned most_rows = 100;

term::TerminalSize size_from(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  return {static_cast<std::uint16_t>((byte(0) | byte(1) << 8) % (most_columns + 1)),
          static_cast<std::uint16_t>(byte(2) % (most_rows + 1))};
}

// Takes the bytes up to the next 0xFF (or the end) off the front of `bytes`.
std::string_view next_field(std::string_view& bytes) {
  const std::size_t end = bytes.find(end_of_field);
  const std::string_view field = bytes.substr(0, end);
  bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  return field;
}

// A name inside the scratch directory whatever the bytes: no "/", never "." or "..".
std::string scratch_file(std::string_view name) {
  std::string file = "f";
  for (const char c : name) {
    file += c == '/' || c == '\0' ? '_' : c;
  }
  return (fuzz::scratch_dir() / file).string();
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// A cell's text is printable UTF-8: nothing in it that the terminal would act on.
void check_cell_text(std::string_view text) {
  if (text.size() == 1 && text[0] >= 0x20 && text[0] < 0x7f) {
    return;  // most cells: printable ASCII
  }
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  for (utf8proc_ssize_t at = 0; at < size;) {
    utf8proc_int32_t c = -1;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &c);
    check(length > 0, "a cell holds valid UTF-8");
    check(!is_control(static_cast<char32_t>(c)), "no control character reaches the grid");
    at += length;
  }
}

void check_grid(const term::Grid& grid, term::TerminalSize size) {
  check(grid.width() == size.columns && grid.height() == size.rows, "the grid is the screen");
  for (std::uint16_t y = 0; y < grid.height(); ++y) {
    for (std::uint16_t x = 0; x < grid.width(); ++x) {
      const term::Cell& cell = grid.at(x, y);
      switch (cell.kind) {
        case term::CellKind::Narrow:
          check(cell.size > 0, "a narrow cell shows something");
          break;
        case term::CellKind::WideLeft:
          check(x + 1 < grid.width() && grid.at(x + 1, y).kind == term::CellKind::WideRight,
                "a wide character has both halves on the screen");
          break;
        case term::CellKind::WideRight:
          check(x > 0 && grid.at(x - 1, y).kind == term::CellKind::WideLeft,
                "a right half follows its left half");
          break;
      }
      check_cell_text(grid.text(cell));
    }
  }
}

void check_rect(const screen::Rect& rect, term::TerminalSize size) {
  check(rect.x + rect.width <= size.columns && rect.y + rect.height <= size.rows,
        "every region lies on the screen");
}

void check_frame(const term::Grid& frame, term::TerminalSize size) {
  const screen::ScreenLayout layout = screen::compute_layout(size.columns, size.rows);
  check_rect(layout.text_pane, size);
  check_rect(layout.mode_line, size);
  check_rect(layout.minibuffer_line, size);
  check_grid(frame, size);
}

void check_cursor(std::optional<term::CursorPosition> cursor, term::TerminalSize size) {
  check(cursor.has_value(), "every turn places the cursor");
  check(
      cursor->column < std::max<int>(size.columns, 1) && cursor->row < std::max<int>(size.rows, 1),
      "the cursor stays on the screen");
}

void check_state(const document::EditorState& state) {
  for (std::size_t i = 0; i < state.lines.size(); ++i) {
    const std::string line = state.lines.text_of(i);
    check(utf8::is_valid(line), "every line is valid UTF-8");
    check(line.find('\n') == std::string::npos, "no line holds a line break");
  }
  document::DocumentPieces pieces(state.lines);
  std::uint64_t saved = 0;
  for (std::string_view piece = pieces.next(); !piece.empty(); piece = pieces.next()) {
    saved += piece.size();
  }
  check(saved == state.lines.saved_size(), "the lines know how many bytes a save writes");
  check(utf8::is_valid(state.minibuffer), "the minibuffer is valid UTF-8");
  check(state.mode == document::Mode::Edit ||
            state.minibuffer_cursor <= utf8::char_count(state.minibuffer),
        "the minibuffer cursor stays within the minibuffer");
}

// The terminal a session's bytes describe: the keys they decode to, all bytes having arrived,
// and a resize where one starts.
void play(std::string_view bytes, support::ScriptedTerminal& terminal) {
  for (;;) {
    const std::size_t resize = bytes.find(resize_mark);
    terminal.type(bytes.substr(0, resize));
    if (resize == std::string_view::npos || bytes.size() < resize + 1 + size_bytes) {
      return;
    }
    bytes.remove_prefix(resize + 1);
    terminal.resize(size_from(bytes));
    bytes.remove_prefix(size_bytes);
  }
}

void run_session(std::string_view input) {
  if (input.size() < size_bytes) {
    return;
  }
  const term::TerminalSize size = size_from(input);
  input.remove_prefix(size_bytes);
  const std::string_view name = next_field(input);
  const std::string_view text = next_field(input);
  document::EditorState state =
      document::start_state(scratch_file(name), support::document_of_text(text));
  const std::string file_path = state.file_path;
  // Not read back through libvterm here: random text soon puts a combining mark that libvterm
  // does not know in the screen's last cell, where drawing it a cell wider scrolls the whole
  // screen, which the check cannot tell from a wrong frame. The turn tests keep the check.
  support::ScriptedTerminal terminal(size, support::ScriptedTerminal::Screen::Unchecked);
  play(input, terminal);
  term::TerminalSize drawn_at;
  terminal.check_frames([&drawn_at](const term::Grid& frame) { check_frame(frame, drawn_at); });
  const screen::Palette palette;
  const Pause no_pause = [] {};
  term::Grid frame;
  // Esc does not end the session: the bytes after it are played too. Past the last event
  // the terminal answers a resize that changes nothing: that turn's frame shows the end.
  while (!terminal.ran_out()) {
    drawn_at = terminal.current_size();
    run_turn(terminal, frame, state, palette, no_pause);
    check(terminal.last_frame_size() == drawn_at, "the frame is drawn at the size the turn read");
    check_cursor(terminal.last_cursor_move(), drawn_at);
    check_state(state);
  }
  check(state.file_path == file_path, "the file path never changes");
}

}  // namespace
}  // namespace wrenix::shell

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wrenix::shell::run_session({reinterpret_cast<const char*>(data), size});
  wrenix::fuzz::empty_scratch_dir();
  return 0;
}
