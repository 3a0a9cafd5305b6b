// Runs a whole editing session without a terminal: a document, then the bytes a terminal
// sends, decoded and handed to the dispatcher key by key as the main loop does, with a frame
// composed after every key and the state's invariants checked.
//
// Input: two bytes of columns (little-endian, modulo 301) and one of rows (modulo 101); the
// file's name up to a 0xFF byte; the document up to the next 0xFF; then the terminal's bytes,
// in which each 0xFE starts a resize to the size in the three bytes after it. 0xFF and 0xFE
// never occur in UTF-8, so a seed can be written as plain text around them.
#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "document/editor_state.hpp"
#include "document/line_scan.hpp"
#include "document/lines.hpp"
#include "document/page_array.hpp"
#include "document/utf8.hpp"
#include "document/utf8_validation.hpp"
#include "input/dispatch.hpp"
#include "scratch_dir.hpp"
#include "screen/cursor.hpp"
#include "screen/frame.hpp"
#include "screen/layout.hpp"
#include "screen/palette.hpp"
#include "term/key_decoder.hpp"

namespace wrenix::shell {
namespace {

using fuzz::check;

constexpr char kEndOfField = '\xff';
constexpr char kResize = '\xfe';
constexpr std::size_t kSizeBytes = 3;
constexpr unsigned kMostColumns = 300;
constexpr unsigned kMostRows = 100;

struct Size {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
};

// The terminal's screen: its size, and a frame kept from turn to turn so that a turn costs
// no allocation, only the copy of a blank grid.
struct Screen {
  Size size;
  term::Grid blank;
  term::Grid frame;
};

Screen screen_of(Size size) {
  return {size, term::Grid(size.columns, size.rows), {}};
}

Size size_from(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  return {static_cast<std::uint16_t>((byte(0) | byte(1) << 8) % (kMostColumns + 1)),
          static_cast<std::uint16_t>(byte(2) % (kMostRows + 1))};
}

// Takes the bytes up to the next 0xFF (or the end) off the front of `bytes`.
std::string_view next_field(std::string_view& bytes) {
  const std::size_t end = bytes.find(kEndOfField);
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

// The state as start-up builds it from a file holding `text`.
document::EditorState state_from(std::string_view name, std::string_view text) {
  document::EditorState state{.file_path = scratch_file(name)};
  document::PageArray<char> bytes(text.size());
  std::copy(text.begin(), text.end(), bytes.data());
  document::PageArray<std::uint64_t> line_starts;
  const document::LineScan scan =
      document::scan_lines(std::string_view(bytes.data(), bytes.size()), line_starts);
  if (!scan.valid_utf8) {
    state.lines = document::Lines({"Error reading file"});
    state.load_outcome = document::LoadOutcome::Unreadable;
    return state;
  }
  state.lines = document::Lines(std::move(bytes), std::move(line_starts), scan);
  return state;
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

void check_grid(const term::Grid& grid, Size size) {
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

void check_rect(const document::Rect& rect, Size size) {
  check(rect.x + rect.width <= size.columns && rect.y + rect.height <= size.rows,
        "every region lies on the screen");
}

void check_state(const document::EditorState& state) {
  for (std::size_t i = 0; i < state.lines.size(); ++i) {
    check(document::is_valid_utf8(state.lines[i]), "every line is valid UTF-8");
    check(state.lines[i].find('\n') == std::string_view::npos, "no line holds a line break");
  }
  check(document::is_valid_utf8(state.minibuffer), "the minibuffer is valid UTF-8");
  check(state.mode == document::Mode::Edit ||
            state.minibuffer_cursor <= document::char_count(state.minibuffer),
        "the minibuffer cursor stays within the minibuffer");
}

// One turn's frame and the state it shows.
void check_turn(const document::EditorState& state, Screen& screen) {
  const Size size = screen.size;
  const document::ScreenLayout layout = screen::compute_layout(size.columns, size.rows);
  check_rect(layout.text_pane, size);
  check_rect(layout.mode_line, size);
  check_rect(layout.minibuffer_line, size);
  screen.frame = screen.blank;
  screen::compose_frame(screen.frame, state, screen::Palette{}, layout);
  check_grid(screen.frame, size);
  screen::cursor_position(state, layout);
  check_state(state);
}

// The keys a terminal's bytes make, filtered as the main loop filters them.
void play(document::EditorState& state, Screen& screen, std::string_view bytes) {
  for (const term::KeyEvent& key : term::decode_keys(bytes, true).events) {
    if (key.kind == term::KeyKind::Release || key.code == term::KeyCode::Esc) {
      continue;
    }
    input::dispatch_key(state, screen::compute_layout(screen.size.columns, screen.size.rows), key);
    check_turn(state, screen);
  }
}

void run_session(std::string_view input) {
  if (input.size() < kSizeBytes) {
    return;
  }
  Screen screen = screen_of(size_from(input));
  input.remove_prefix(kSizeBytes);
  const std::string_view name = next_field(input);
  const std::string_view text = next_field(input);
  document::EditorState state = state_from(name, text);
  const std::string file_path = state.file_path;
  check_turn(state, screen);
  for (;;) {
    const std::size_t resize = input.find(kResize);
    play(state, screen, input.substr(0, resize));
    if (resize == std::string_view::npos || input.size() < resize + 1 + kSizeBytes) {
      break;
    }
    input.remove_prefix(resize + 1);
    screen = screen_of(size_from(input));
    input.remove_prefix(kSizeBytes);
    check_turn(state, screen);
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
