#include "save/save.hpp"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "document/document_pieces.hpp"
#include "file/write_file.hpp"

namespace wrenix::save {

namespace {

using file::WriteOutcome;
using file::WriteStatus;

constexpr std::string_view out_of_memory = "Failed to save file: Cannot allocate memory";

std::string failure(const WriteOutcome& outcome) {
  std::string reason = "Failed to save file: " + outcome.error.message();
  switch (outcome.status) {
    case WriteStatus::Restored:
      return reason + " (the file was restored)";
    case WriteStatus::Damaged:
      return reason + " (the file may be damaged)";
    default:
      return reason;
  }
}

std::string message_for(const WriteOutcome& outcome, const std::string& path) {
  switch (outcome.status) {
    case WriteStatus::Written:
      return "File saved successfully!";
    case WriteStatus::Changed:
      return "Not saved: the file changed on disk since it was read (save again to overwrite)";
    case WriteStatus::Elsewhere:
      return "Not saved: " + path + " is no longer the file that was opened";
    case WriteStatus::NotRegular:
      return "Not saved: " + path + " is not a regular file";
    case WriteStatus::Failed:
    case WriteStatus::Restored:
    case WriteStatus::Damaged:
      break;
  }
  return failure(outcome);
}

// The document's bytes straight from its lines, for the write loop to copy once into its
// staging buffer; valid while `pieces` lives and the lines stay as they are.
file::ByteSource byte_source(const document::Lines& lines,
                             std::optional<document::DocumentPieces>& pieces) {
  pieces.emplace(lines);
  return {.size = lines.saved_size(),
          .next = [&pieces] { return pieces->next(); },
          .rewind = [&pieces, &lines] { pieces.emplace(lines); }};
}

}  // namespace

void save_document(document::EditorState& state) {
  state.mode = document::Mode::Edit;
  // The document holds the fallback text, not the file's: writing it would destroy the file.
  if (state.load_outcome == document::LoadOutcome::Unreadable) {
    state.minibuffer = "Not saved: the file could not be read at start-up";
    return;
  }
  const bool overwrite_changes = std::exchange(state.overwrite_on_next_save, false);
  // Out of memory, the save fails like any other; what it made is taken away on the way out.
  try {
    std::optional<document::DocumentPieces> pieces;
    file::ByteSource bytes = byte_source(state.lines, pieces);
    WriteOutcome outcome = file::write_file(state.file_path,
                                            {.known = state.disk,
                                             .overwrite_changes = overwrite_changes,
                                             .loaded_text = state.lines.loaded_text()},
                                            bytes);
    if (outcome.disk) {
      state.disk = std::move(*outcome.disk);
    }
    state.overwrite_on_next_save = outcome.status == WriteStatus::Changed;
    if (outcome.status == WriteStatus::Written) {
      state.modified = false;
    }
    state.minibuffer = message_for(outcome, state.file_path);
  } catch (const std::bad_alloc&) {
    state.minibuffer = out_of_memory;
  }
}

}  // namespace wrenix::save
