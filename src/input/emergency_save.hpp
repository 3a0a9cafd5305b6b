#pragma once

#include <string>

#include "document/editor_state.hpp"

namespace wrenix::input {

// Where an emergency save put the document, or why it could not.
struct EmergencySave {
  std::string path;    // the file written; empty when none was
  std::string reason;  // the system's message when none was
};

// Writes the document, with the bytes a save would write, to a new file beside it:
// "<file_path>.save", or ".save.1", ".save.2", ... when a name is taken. Nothing that exists
// is ever opened for writing (not even through a symbolic link); the file gets mode 0600 and
// reaches the disk before this returns. A file that could not be written whole is removed.
EmergencySave emergency_save(const document::EditorState& state);

// "Unsaved edits were written to <path>\n" or "Unsaved edits could not be written: <reason>\n".
std::string emergency_save_message(const EmergencySave& outcome);

}  // namespace wrenix::input
