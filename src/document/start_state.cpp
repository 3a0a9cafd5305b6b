/*
 * Turns a loaded document into the state a run starts in, moving its lines and disk record over
 * instead of copying them; members not named keep EditorState's defaults.
 */
#include "document/start_state.hpp"

#include <utility>

namespace wrenix::document {

EditorState start_state(std::string file_path, LoadedDocument loaded) {
  return EditorState{
      .file_path = std::move(file_path),
      .lines = std::move(loaded.lines),
      .load_outcome = loaded.outcome,
      .disk = std::move(loaded.disk),
  };
}

EditorState load_state(const std::string& file_path, std::ostream& diagnostics) {
  return start_state(file_path, load_document(file_path, diagnostics));
}

}  // namespace wrenix::document
