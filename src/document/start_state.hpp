#pragma once

#include <ostream>
#include <string>

#include "document/editor_state.hpp"
#include "document/load.hpp"

namespace wrenix::document {

// The state a run starts in on the document loaded from `file_path`: at its top, in Edit mode,
// nothing changed yet.
EditorState start_state(std::string file_path, LoadedDocument loaded);

// The state a run starts in on the file at `file_path`, loaded as load_document loads it.
EditorState load_state(const std::string& file_path, std::ostream& diagnostics);

}  // namespace wrenix::document
