#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "e2e/pty_session.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::e2e {

// What the keys send on an xterm in its default modes.
namespace keys {
inline constexpr std::string_view esc = "\x1b";
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view backspace = "\x7f";
inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view ctrl_s = "\x13";
inline constexpr std::string_view ctrl_x = "\x18";
inline constexpr std::string_view alt_x = "\x1bx";
}  // namespace keys

inline constexpr int screen_cols = 80;
inline constexpr int screen_rows = 24;
inline constexpr int mode_line_row = screen_rows - 2;
inline constexpr int minibuffer_row = screen_rows - 1;

std::filesystem::path e2e_data_dir();

// The editor on `file_path`, as seen from `working_directory`, on an 80x24 terminal.
SessionOptions editor_options(const std::string& file_path,
                              const std::filesystem::path& working_directory = e2e_data_dir());

using support::read_bytes;
using support::TempDir;

// The text of a row between `first_col` and `end_col` (exclusive), without blanks at its end.
std::string text_between(const VirtualScreen& screen, int row, int first_col, int end_col);
// The whole row without blanks at its end.
std::string trimmed_row(const VirtualScreen& screen, int row);
// What stands inside the text pane's border on a row: line number and text.
std::string pane_interior(const VirtualScreen& screen, int row);

// What a screen must show for a session to go on.
using ScreenCondition = std::function<bool(const VirtualScreen&)>;

// The first frame: the mode line drawn and the cursor on the first character.
bool first_frame_shown(const VirtualScreen& screen);
// Waits for the first frame.
bool wait_for_first_frame(PtySession& session);

// The editor started in a pseudo-terminal, ready once the screen shows `ready` (the first
// frame unless told otherwise) within `patience`. Without it the constructor throws
// std::runtime_error, which fails the test with the screen it showed.
class EditorSession : public PtySession {
 public:
  explicit EditorSession(const SessionOptions& options,
                         const ScreenCondition& ready = first_frame_shown,
                         std::chrono::milliseconds patience = default_patience);
};

}  // namespace wrenix::e2e
