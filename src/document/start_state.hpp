#pragma once

#include <string>

#include "document/editor_state.hpp"
#include "document/load.hpp"

namespace wrenix::document {

// The state a run starts in on the document loaded from `file_path`: at its top, in Edit mode,
// nothing changed yet.
EditorState start_state(std::string file_path, LoadedDocument loaded);

}  // namespace wrenix::document
