/*
 * Starts the editor in a pseudo-terminal of fixed size and reads its screen as text. The row
 * readers all go through text_between, and EditorSession holds back the test until the screen is
 * ready.
 */
#include "e2e/editor_run.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace wrenix::e2e {

std::filesystem::path e2e_data_dir() {
  return std::filesystem::path(WRENIX_TEST_DATA) / "e2e";
}

SessionOptions editor_options(const std::string& file_path,
                              const std::filesystem::path& working_directory) {
  return SessionOptions{.arguments = {WRENIX_BINARY, file_path},
                        .working_directory = working_directory,
                        .cols = screen_cols,
                        .rows = screen_rows};
}

std::string text_between(const VirtualScreen& screen, int row, int first_col, int end_col) {
  std::string text;
  for (int col = first_col; col < end_col; ++col) {
    text += screen.cell(col, row).text;
  }
  // On a blank row the search finds nothing and returns npos; adding 1 wraps to 0, which gives an
  // empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string trimmed_row(const VirtualScreen& screen, int row) {
  return text_between(screen, row, 0, screen.cols());
}

std::string pane_interior(const VirtualScreen& screen, int row) {
  return text_between(screen, row, 1, screen.cols() - 1);
}

// Column 6 lies after the border and the five-cell line number, and row 1 below the top border.
bool first_frame_shown(const VirtualScreen& screen) {
  const auto cursor = screen.cursor();
  return screen.row_text(screen.rows() - 2).starts_with(" Edit :: ") && cursor.col == 6 &&
         cursor.row == 1;
}

bool wait_for_first_frame(PtySession& session) {
  return session.wait_until(first_frame_shown);
}

// The base is complete when this throws, so its destructor still runs.
EditorSession::EditorSession(const SessionOptions& options, const ScreenCondition& ready,
                             std::chrono::milliseconds patience)
    : PtySession(options) {
  if (!wait_until(ready, patience)) {
    throw std::runtime_error("the editor did not become ready\n" + describe());
  }
}

}  // namespace wrenix::e2e
