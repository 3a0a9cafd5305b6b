#pragma once

#include <string>

#include "document/editor_state.hpp"
#include "support/child_process.hpp"

namespace wrenix::save {

// What a save left in the state, as the child that made it saw it.
struct SaveOutcome {
  bool back_in_edit = false;
  // The document, the cursor and the view as they were before the save.
  bool rest_unchanged = false;
  std::string minibuffer;
};

// Saves `state` in a forked child set up by `settings` (SIGXFSZ ignored, as in the run).
SaveOutcome save_in_child(document::EditorState state, const support::ChildSettings& settings);

}  // namespace wrenix::save
