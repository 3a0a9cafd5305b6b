#pragma once

#include <string>
#include <vector>

namespace wrenix::e2e {

// The parent's environment with a fixed terminal type and locale, so every program under test
// sees the same, and XDG_STATE_HOME at state_folder().
std::vector<std::string> child_environment();

// A folder of this process's own, removed at its exit: where the programs it starts keep their
// state unless a test says otherwise.
const std::string& state_folder();

// The texts as the null-terminated array of pointers that exec takes; they must outlive it.
std::vector<char*> pointers_to(std::vector<std::string>& texts);

}  // namespace wrenix::e2e
