#pragma once

#include "document/editor_state.hpp"
#include "document/split_lines.hpp"

namespace wrenix::document {

// CRLF when the text has at least one line break and every "\n" follows a "\r"; otherwise
// LF, so that a file of mixed terminators is written back uniformly.
FileFormat detect_file_format(const LineScan& scan);

}  // namespace wrenix::document
