#pragma once

#include "document/editor_state.hpp"

namespace wrenix::input {

// Writes the document to file_path (atomically where it can), returns to Edit mode and
// reports the outcome in the minibuffer: "File saved successfully!" or why not. Only the
// file that was loaded is written; one that another program changed since it was read or
// last saved is written only by the save after the one that said so.
void save_document(document::EditorState& state);

// Makes a write beyond the file-size limit fail with EFBIG, reported like any failed save,
// instead of killing the editor with the unsaved edits. Called once at start-up.
void ignore_file_size_signal();

}  // namespace wrenix::input
