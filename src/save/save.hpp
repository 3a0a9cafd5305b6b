#pragma once

#include "document/editor_state.hpp"

namespace wrenix::save {

// Writes the document to file_path (atomically where it can), returns to Edit mode and
// reports the outcome in the minibuffer: "File saved successfully!" or why not. Only the
// file that was loaded is written; one that another program changed since it was read or
// last saved is written only by the save after the one that said so.
void save_document(document::EditorState& state);

}  // namespace wrenix::save
