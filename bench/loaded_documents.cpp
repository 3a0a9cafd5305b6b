#include "loaded_documents.hpp"

#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "document/load.hpp"
#include "document/start_state.hpp"

namespace wrenix::bench {

document::EditorState& loaded_state(const std::filesystem::path& path) {
  static std::map<std::filesystem::path, document::EditorState> states;
  auto found = states.find(path);
  if (found == states.end()) {
    std::ostringstream diagnostics;
    document::LoadedDocument loaded = document::load_document(path.string(), diagnostics);
    if (loaded.outcome != document::LoadOutcome::Loaded) {
      throw std::runtime_error("cannot load " + path.string());
    }
    found = states.emplace(path, document::start_state(path.string(), std::move(loaded))).first;
  }
  return found->second;
}

}  // namespace wrenix::bench
