#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace wrenix::support {

// One system call failed on purpose: the `index`-th call (from 0) of system call `number`.
struct SystemCallFault {
  long number = 0;
  int index = 0;
  int error = 0;
};

// Runs `work` while a watcher thread sees every call of the system calls `watched` this
// thread makes, and fails the one `fault` names with its error; the other calls go through.
// Returns the numbers of the calls `work` made, in order; none when no watcher can be had
// (no seccomp user notification). The watch stays on this process, so run it in a child.
std::optional<std::vector<long>> watch_system_calls(const std::vector<long>& watched,
                                                    const std::optional<SystemCallFault>& fault,
                                                    const std::function<void()>& work);

}  // namespace wrenix::support
