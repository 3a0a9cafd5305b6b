#pragma once

#include <filesystem>

#include "document/editor_state.hpp"

namespace wrenix::bench {

// The document in the file as the editor loads it, loaded on first use and kept for the
// rest of the run, so that benchmarks on the same file share it.
document::EditorState& loaded_state(const std::filesystem::path& path);

}  // namespace wrenix::bench
