#pragma once

#include <cstdint>

namespace wrenix::document {

// The input mode; what each means for the keys is the dispatcher's business.
enum class Mode : std::uint8_t { Edit, Minor, Major };

}  // namespace wrenix::document
