/*
 * Loads documents on demand into a static map and returns references to the stored states, so
 * edits and scrolling by one caller are seen by the next.
 */
#include "loaded_documents.hpp"

#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "document/start_state.hpp"

namespace wrenix::bench {

document::EditorState& loaded_state(const std::filesystem::path& path) {
  static std::map<std::filesystem::path, document::EditorState> states;
  auto found = states.find(path);
  if (found == states.end()) {
    std::ostringstream diagnostics;
    document::EditorState state = document::load_state(path.string(), diagnostics);
    // Checked before storing, so a failed load is not kept.
    if (state.load_outcome != document::LoadOutcome::Loaded) {
      throw std::runtime_error("cannot load " + path.string());
    }
    found = states.emplace(path, std::move(state)).first;
  }
  return found->second;
}

}  // namespace wrenix::bench
