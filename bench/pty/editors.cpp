#include "pty/editors.hpp"

#include <string_view>

namespace wrenix::bench {
namespace {

using std::chrono::milliseconds;

// wrenix ends every turn's output by showing the cursor it hid for the frame.
constexpr std::string_view show_cursor = "\x1b[?25h";

// Long enough for vim and nano to finish a redraw they write in pieces.
constexpr milliseconds others_quiet{30};

bool shows(const e2e::VirtualScreen& screen, std::string_view text) {
  for (int row = 0; row < screen.rows(); ++row) {
    if (screen.row_text(row).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

Editor wrenix_editor(const std::string& binary) {
  return {.kind = EditorKind::Wrenix,
          .name = "wrenix",
          .command = {binary},
          .quit = "\x1b",
          .pauses_after_key = true,
          .text_rows = 20};
}

Editor wrenix_without_journal(const std::string& binary) {
  Editor editor = wrenix_editor(binary);
  editor.name = "wrenix_no_journal";
  // A state folder that cannot be made, as where no home can be written: the journal is off.
  editor.environment = {"XDG_STATE_HOME=/proc/wrenix-state"};
  return editor;
}

Editor vim_editor() {
  // Backspace over line breaks, as the other two do, for the join.
  return {.kind = EditorKind::Vim,
          .name = "vim",
          .command = {"/usr/bin/vim", "-u", "NONE", "-N", "-i", "NONE", "--cmd",
                      "set backspace=indent,eol,start"},
          .quit = "\x1b:qa!\r",
          .prepare = "i",
          .text_rows = 23};
}

Editor nano_editor() {
  // ^X asks whether to save a changed buffer; "n" answers no.
  return {.kind = EditorKind::Nano,
          .name = "nano",
          .command = {"/usr/bin/nano", "--ignorercfiles"},
          .quit = "\x18n",
          .text_rows = 20};
}

Completion first_frame(const Editor& editor, const std::string& first_line) {
  const bool wrenix = editor.kind == EditorKind::Wrenix;
  return {.done =
              [wrenix, first_line](const e2e::VirtualScreen& screen, std::string_view bytes) {
                return (!wrenix || bytes.find(show_cursor) != std::string_view::npos) &&
                       shows(screen, first_line);
              },
          .quiet = wrenix ? milliseconds(50) : milliseconds(300),
          .timeout = milliseconds(600'000)};
}

Completion key_frame(const Editor& editor) {
  if (editor.kind == EditorKind::Wrenix) {
    return {.done = [](const e2e::VirtualScreen&,
                       std::string_view bytes) { return bytes.ends_with(show_cursor); },
            .quiet = milliseconds(2),
            .timeout = milliseconds(60'000)};
  }
  return {.done = [](const e2e::VirtualScreen&, std::string_view bytes) { return !bytes.empty(); },
          .quiet = others_quiet,
          .timeout = milliseconds(60'000)};
}

}  // namespace wrenix::bench
