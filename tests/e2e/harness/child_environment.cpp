#include "e2e/harness/child_environment.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

extern char** environ;

namespace wrenix::e2e {
namespace {

// Made at the first start and removed at exit, so that no run writes into the user's home and
// no run finds another test's journals.
class StateFolder {
 public:
  StateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wrenix-state.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  StateFolder(const StateFolder&) = delete;
  StateFolder& operator=(const StateFolder&) = delete;
  ~StateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& state_folder() {
  static const StateFolder folder;
  return folder.path();
}

std::vector<std::string> child_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    if (!variable.starts_with("TERM=") && !variable.starts_with("LANG=") &&
        !variable.starts_with("LC_") && !variable.starts_with("XDG_STATE_HOME=")) {
      environment.emplace_back(variable);
    }
  }
  // Undefined behaviour the sanitizer build finds ends the program by a signal, which every
  // check of how it ended sees.
  if (std::getenv("UBSAN_OPTIONS") == nullptr) {
    environment.emplace_back("UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1");
  }
  environment.emplace_back("XDG_STATE_HOME=" + state_folder());
  environment.emplace_back("TERM=xterm-256color");
  environment.emplace_back("LANG=C.UTF-8");
  return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace wrenix::e2e
