#include "shell/run_editor.hpp"

#include <cstdio>

namespace wrenix::shell {

int run_editor(std::span<const std::string> arguments) {
  if (arguments.size() < 2) {
    std::fprintf(stderr, "Usage: %s <file_path>\n",
                 arguments.empty() ? "wrenix" : arguments[0].c_str());
    return 0;
  }
  return 0;
}

}  // namespace wrenix::shell
