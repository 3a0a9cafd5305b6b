#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace wrenix::support {

// Whole files, as the tests set them up and check them.

// Throws std::runtime_error when the file cannot be written whole.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
// Empty where the file cannot be read.
std::string read_bytes(const std::filesystem::path& path);

}  // namespace wrenix::support
