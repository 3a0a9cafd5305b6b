#include "scratch_dir.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "check.hpp"

namespace wrenix::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path make_scratch_dir() {
  std::error_code error;
  const fs::path base =
      fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "wrenix-fuzz-XXXXXX").string();
  check(::mkdtemp(pattern.data()) != nullptr, "the scratch directory can be made");
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(scratch_dir(), ignored);
  });
  return pattern;
}

}  // namespace

const fs::path& scratch_dir() {
  static const fs::path dir = make_scratch_dir();
  return dir;
}

void empty_scratch_dir() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(scratch_dir(), ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace wrenix::fuzz
