#include "input/emergency_save.hpp"

#include "document/document_bytes.hpp"
#include "file/write_new_file.hpp"

namespace wrenix::input {
namespace {

// Enough names for any directory a user keeps; beyond them something is plainly wrong.
constexpr int max_names = 1000;

std::string name_for(const std::string& file_path, int attempt) {
  std::string name = file_path + ".save";
  return attempt == 0 ? name : name + "." + std::to_string(attempt);
}

}  // namespace

EmergencySave emergency_save(const document::EditorState& state) {
  document::DocumentBytes document(state.lines);
  file::ByteSource bytes = document::byte_source(document);
  const file::NewFile written = file::write_new_file(
      [&state](int attempt) { return name_for(state.file_path, attempt); }, max_names, bytes);
  return {.path = written.path, .reason = written.error ? written.error.message() : ""};
}

std::string emergency_save_message(const EmergencySave& outcome) {
  if (outcome.path.empty()) {
    return "Unsaved edits could not be written: " + outcome.reason + "\n";
  }
  return "Unsaved edits were written to " + outcome.path + "\n";
}

}  // namespace wrenix::input
