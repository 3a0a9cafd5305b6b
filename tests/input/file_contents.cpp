#include "input/file_contents.hpp"

#include <filesystem>
#include <fstream>

namespace wrenix::input {

namespace fs = std::filesystem;

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// In one read: a file of many megabytes, byte by byte, takes seconds under the sanitizers.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    return {};
  }
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

Snapshot snapshot(const std::string& directory) {
  Snapshot found;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = entry.path().lexically_relative(directory).string();
    if (entry.is_symlink()) {
      found[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      found[name] = "<dir>";
    } else if (entry.is_fifo()) {
      found[name] = "<fifo>";  // reading it would wait for a writer
    } else {
      found[name] = read_bytes(entry.path().string());
    }
  }
  return found;
}

}  // namespace wrenix::input
