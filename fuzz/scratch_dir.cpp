/*
 * Both functions share one function-local static, so whichever is called first creates the
 * directory and later calls reuse it.
 */
#include "scratch_dir.hpp"

#include <system_error>

#include "support/temp_dir.hpp"

namespace wrenix::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path in_memory_if_possible() {
  // With an error code, a missing path gives false instead of throwing.
  std::error_code error;
  return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

const support::TempDir& directory() {
  static const support::TempDir dir(in_memory_if_possible());
  return dir;
}

}  // namespace

const fs::path& scratch_dir() {
  return directory().path();
}

void empty_scratch_dir() {
  directory().empty();
}

}  // namespace wrenix::fuzz
