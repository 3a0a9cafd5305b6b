/*
 * Runs terminal output through libvterm and turns the resulting cells, colours and cursor into
 * plain values that tests can compare. Bytes enter through feed(); while libvterm parses them, its
 * callbacks store replies, cursor visibility, title changes and scrolled-off rows in recorded_.
 * Cell contents, cursor position and pen colours are instead read from libvterm when asked for, so
 * a query reflects what has been fed so far.
 */
#include "e2e/harness/virtual_screen.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace wrenix::e2e {
namespace {

// libvterm marks the cell under the right half of a wide character with this value.
constexpr uint32_t wide_continuation = static_cast<uint32_t>(-1);

// The default check comes first because libvterm flags a default colour on top of a concrete
// value, which could otherwise pass for a palette entry. Index 15 returns 15; index 16 falls
// through to other_color.
int color_number(const VTermColor& color) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    return default_color;
  }
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16) {
    return color.indexed.idx;
  }
  return other_color;
}

// Both special values of chars[0] are handled before encoding, since neither is a character to
// show. The loop joins a base character with its combining marks and stops at a zero or at the
// array's end, as a full array has no terminator.
std::string cell_text(const VTermScreenCell& cell) {
  if (cell.chars[0] == wide_continuation) {
    return "";
  }
  if (cell.chars[0] == 0) {
    return " ";
  }
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    utf8proc_uint8_t encoded[4];
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cell.chars[i]), encoded);
    text.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
  }
  return text;
}

}  // namespace

VirtualScreen::VirtualScreen(int cols, int rows)
    : vterm_(vterm_new(rows, cols)),
      screen_(vterm_obtain_screen(vterm_)),
      cols_(cols),
      rows_(rows) {
  // Without UTF-8 mode, libvterm would take the bytes of a multibyte character one by one.
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(
      vterm_,
      [](const char* bytes, size_t length, void* user) {
        static_cast<Recorded*>(user)->replies.append(bytes, length);
      },
      &recorded_);
  // Callbacks must outlive the screen, so they live in a static table.
  static const VTermScreenCallbacks callbacks = {
      .settermprop =
          [](VTermProp prop, VTermValue* value, void* user) {
            auto& recorded = *static_cast<Recorded*>(user);
            if (prop == VTERM_PROP_CURSORVISIBLE) {
              recorded.cursor_visible = value->boolean != 0;
            } else if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) {
              recorded.title_was_set = true;
            }
            // libvterm keeps a property's new value only if this callback returns nonzero.
            return 1;
          },
      .sb_pushline =
          [](int width, const VTermScreenCell* cells, void* user) {
            std::string line;
            for (int col = 0; col < width; ++col) {
              line += cell_text(cells[col]);
            }
            // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so an empty
            // string is recorded.
            static_cast<Recorded*>(user)->scrollback.push_back(
                line.substr(0, line.find_last_not_of(' ') + 1));
            return 1;
          },
  };
  vterm_screen_set_callbacks(screen_, &callbacks, &recorded_);
  // Like xterm: a program that switches to the alternate screen and back leaves nothing behind.
  vterm_screen_enable_altscreen(screen_, 1);
  // The reset follows the callbacks so that properties it reports reach recorded_.
  vterm_screen_reset(screen_, 1);
}

VirtualScreen::~VirtualScreen() {
  // This frees the screen too, which belongs to the VTerm.
  vterm_free(vterm_);
}

void VirtualScreen::feed(std::string_view bytes) {
  // libvterm decodes a write's text into an array on the stack, so a huge write would
  // overflow it. Escape sequences cut between writes are joined again, but a character cut
  // between them shows as two U+FFFD, so each piece ends on a character's boundary.
  constexpr std::size_t piece_size = 4096;
  const auto is_continuation = [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
  };
  while (!bytes.empty()) {
    std::size_t end = std::min(piece_size, bytes.size());
    // With a three-byte character at offsets 4094 to 4096, end steps from 4096 back to 4094, and
    // the character opens the next piece. The lower bound of 4092 keeps a long run of stray
    // continuation bytes from shrinking the piece to nothing.
    while (end < bytes.size() && end > piece_size - 4 && is_continuation(bytes[end])) {
      --end;
    }
    vterm_input_write(vterm_, bytes.data(), end);
    bytes.remove_prefix(end);
  }
}

// cols_ and rows_ bound the loops in row_text() and describe(), so they must change together with
// libvterm's size.
void VirtualScreen::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vterm_, rows, cols);
}

std::string VirtualScreen::take_replies() {
  // The exchange empties the buffer, so each reply is handed out once.
  return std::exchange(recorded_.replies, {});
}

ScreenCell VirtualScreen::cell(int col, int row) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{.row = row, .col = col}, &raw);
  const auto& attrs = raw.attrs;
  return ScreenCell{
      .text = cell_text(raw),
      .fg = color_number(raw.fg),
      .bg = color_number(raw.bg),
      .has_attributes = attrs.bold || attrs.underline || attrs.italic || attrs.blink ||
                        attrs.reverse || attrs.strike || attrs.font,
  };
}

// A wide character adds its text once and nothing for its right half, so offsets in the result are
// not column numbers.
std::string VirtualScreen::row_text(int row) const {
  std::string text;
  for (int col = 0; col < cols_; ++col) {
    text += cell(col, row).text;
  }
  return text;
}

CursorState VirtualScreen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return CursorState{.col = position.col, .row = position.row, .visible = recorded_.cursor_visible};
}

bool VirtualScreen::pen_has_default_colors() const {
  const VTermState* state = vterm_obtain_state(vterm_);
  VTermValue fg{};
  VTermValue bg{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  return color_number(fg.color) == default_color && color_number(bg.color) == default_color;
}

std::string VirtualScreen::describe() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    text.append("|").append(row_text(row)).append("|\n");
  }
  const auto at = cursor();
  text += "cursor at col " + std::to_string(at.col) + ", row " + std::to_string(at.row) +
          (at.visible ? ", visible\n" : ", hidden\n");
  return text;
}

}  // namespace wrenix::e2e
