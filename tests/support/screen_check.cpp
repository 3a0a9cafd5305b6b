#include "support/screen_check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/screen_picture.hpp"
#include "term/display_width.hpp"

namespace wrenix::support {
namespace {

int screen_color(term::Color color) {
  return color == term::Color::Default ? e2e::default_color : static_cast<int>(color);
}

// The cells from a grapheme's own on that a terminal may draw it over where it disagrees with
// us on its width: each of its code points drawn alone, as two cells at most (a combining mark
// it does not know, a joined emoji it draws apart).
std::size_t reach_of_disputed(const term::Grid& frame, const term::Cell& cell) {
  if (cell.kind == term::CellKind::WideRight || cell.agreement == term::WidthAgreement::Agreed) {
    return 0;
  }
  const std::string_view text = frame.text(cell);
  return 2 * static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
           return (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u;
         }));
}

// A code point we give no cell, drawn by the terminal in a cell of its own: a combining mark its
// width table does not know, split off a cluster of this frame or of an earlier one whose next
// cell the writer had no reason to write again. A terminal with an older table shows the same.
bool is_split_off_mark(std::string_view shown) {
  if (shown.empty()) {
    return false;
  }
  const term::Grapheme first = term::first_grapheme(shown);
  return first.kind == term::GraphemeKind::Printable && first.width == 0;
}

// Compared without making a string of the frame's text: the check runs inside turns that
// refuse an allocation on purpose, and must not be the one refused.
bool shows(const e2e::ScreenCell& shown, const term::Grid& frame, const term::Cell& cell) {
  const bool colors_shown = cell.kind != term::CellKind::WideRight;
  return shown.text == frame.text(cell) && (!colors_shown || (shown.fg == screen_color(cell.fg) &&
                                                              shown.bg == screen_color(cell.bg)));
}

}  // namespace

char color_letter(int screen_color) {
  if (screen_color == e2e::default_color) {
    return default_color_letter;
  }
  return screen_color >= 0 && screen_color < static_cast<int>(color_letters.size())
             ? color_letters[static_cast<std::size_t>(screen_color)]
             : other_color_letter;
}

std::string screen_differences(const e2e::VirtualScreen& screen, const term::Grid& frame,
                               term::CursorPosition cursor) {
  if (screen.cols() != frame.width() || screen.rows() != frame.height()) {
    return "the screen is " + std::to_string(screen.cols()) + "x" + std::to_string(screen.rows()) +
           ", the frame " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
           "\n";
  }
  std::string found;
  // Drawn wider at a row's end, a grapheme wraps onto the start of the next row.
  std::size_t disputed_until = 0;
  for (std::uint16_t y = 0; y < frame.height(); ++y) {
    disputed_until = disputed_until > frame.width() ? disputed_until - frame.width() : 0;
    for (std::uint16_t x = 0; x < frame.width(); ++x) {
      const term::Cell& cell = frame.at(x, y);
      disputed_until = std::max(disputed_until, x + reach_of_disputed(frame, cell));
      if (x < disputed_until) {
        continue;
      }
      const e2e::ScreenCell shown = screen.cell(x, y);
      if (shows(shown, frame, cell) || is_split_off_mark(shown.text)) {
        continue;
      }
      found += "col " + std::to_string(x) + ", row " + std::to_string(y) + ": '" + shown.text +
               "' " + color_letter(shown.fg) + "/" + color_letter(shown.bg) + " where '" +
               std::string(frame.text(cell)) + "' " + color_letter(cell.fg) + "/" +
               color_letter(cell.bg) + " belongs\n";
    }
  }
  const e2e::CursorState expected{
      .col = std::min<int>(cursor.column, std::max(screen.cols() - 1, 0)),
      .row = std::min<int>(cursor.row, std::max(screen.rows() - 1, 0)),
      .visible = true};
  if (const e2e::CursorState at = screen.cursor(); at != expected) {
    found += "the cursor is at col " + std::to_string(at.col) + ", row " + std::to_string(at.row) +
             (at.visible ? "" : ", hidden") + ", not at col " + std::to_string(expected.col) +
             ", row " + std::to_string(expected.row) + "\n";
  }
  return found;
}

}  // namespace wrenix::support
