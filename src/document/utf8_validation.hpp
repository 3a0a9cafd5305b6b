#pragma once

#include <string_view>

namespace wrenix::document {

// Whether `bytes` is well-formed UTF-8: no overlong forms, surrogates, values past U+10FFFF
// or truncated sequences.
bool is_valid_utf8(std::string_view bytes);

}  // namespace wrenix::document
