#pragma once

#include <string>
#include <vector>

namespace wrenix::e2e {

// The parent's environment with a fixed terminal type and locale, so every program under test
// sees the same.
std::vector<std::string> child_environment();

// The texts as the null-terminated array of pointers that exec takes; they must outlive it.
std::vector<char*> pointers_to(std::vector<std::string>& texts);

}  // namespace wrenix::e2e
