#include "input/save.hpp"

#include <csignal>
#include <string>
#include <system_error>

#include "input/document_bytes.hpp"
#include "input/file_writer.hpp"

namespace wrenix::input {

void save_document(document::EditorState& state) {
  state.mode = document::Mode::Edit;
  // The document holds the fallback text, not the file's: writing it would destroy the file.
  if (state.load_outcome == document::LoadOutcome::Unreadable) {
    state.minibuffer = "Not saved: the file could not be read at start-up";
    return;
  }
  DocumentBytes bytes(state.lines, state.file_format);
  const std::error_code error =
      write_file(state.file_path, bytes.size(), [&bytes] { return bytes.next(); });
  state.minibuffer = error ? "Failed to save file: " + error.message() : "File saved successfully!";
  if (!error) {
    state.modified = false;
  }
}

void ignore_file_size_signal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace wrenix::input
