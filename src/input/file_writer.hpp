#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace wrenix::input {

// Hands out the bytes to write, one piece per call; an empty piece ends them.
using ChunkSource = std::function<std::string_view()>;

/// Replaces the contents of the file at `path` by the pieces of `next_chunk`, `size` bytes in
/// all, following symbolic links and creating a missing file. The bytes go to a new file in the
/// target's directory that is then renamed over the target, so a failure leaves the old contents
/// whole; a file with other hard links, or one whose directory takes no new file, is rewritten
/// in place once room for `size` bytes is claimed. Returns the failure, if any. No temporary
/// file outlives the call.
std::error_code write_file(const std::string& path, std::uint64_t size,
                           const ChunkSource& next_chunk);

}  // namespace wrenix::input
