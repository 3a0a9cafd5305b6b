#pragma once

#include <string>
#include <string_view>

#include "document/editor_state.hpp"
#include "document/lines.hpp"
#include "document/load.hpp"
#include "file/page_array.hpp"

namespace wrenix::support {

// The text in a buffer of the kind a file is read into.
file::PageArray<char> page_bytes(std::string_view text);
// The document a file holding `text` loads as, the disk left out.
document::LoadedDocument document_of_text(std::string_view text);
// Its lines: views into one buffer, as loading builds them.
document::Lines loaded_lines(std::string_view text);
// The state the editor starts in on the file at `path`; what loading reports is dropped.
document::EditorState state_of_file(const std::string& path);

}  // namespace wrenix::support
