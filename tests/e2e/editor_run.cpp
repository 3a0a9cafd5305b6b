#include "e2e/editor_run.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace wrenix::e2e {
namespace {

// The text of a row between `first_col` and `end_col` (exclusive), without blanks at its end.
std::string text_between(const VirtualScreen& screen, int row, int first_col, int end_col) {
  std::string text;
  for (int col = first_col; col < end_col; ++col) {
    text += screen.cell(col, row).text;
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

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

std::string trimmed_row(const VirtualScreen& screen, int row) {
  return text_between(screen, row, 0, screen.cols());
}

std::string pane_interior(const VirtualScreen& screen, int row) {
  return text_between(screen, row, 1, screen.cols() - 1);
}

bool wait_for_first_frame(PtySession& session) {
  return session.wait_until([](const VirtualScreen& screen) {
    const auto cursor = screen.cursor();
    return screen.row_text(screen.rows() - 2).starts_with(" Edit :: ") && cursor.col == 6 &&
           cursor.row == 1;
  });
}

EditorSession::EditorSession(const SessionOptions& options) : PtySession(options) {
  if (!wait_for_first_frame(*this)) {
    throw std::runtime_error("the editor showed no first frame\n" + describe());
  }
}

}  // namespace wrenix::e2e
