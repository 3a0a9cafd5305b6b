#pragma once

#include <string_view>

#include "document/editor_state.hpp"

namespace wrenix::document {

// CRLF when the text has at least one line break and every "\n" follows a "\r"; otherwise
// LF, so that a file of mixed terminators is written back uniformly.
FileFormat detect_file_format(std::string_view text);

}  // namespace wrenix::document
