#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace wrenix::e2e {

// What /proc/<pid>/status says of a process's memory.
struct MemoryFigures {
  long peak_kb = 0;           // VmHWM: the most it has held resident
  long resident_kb = 0;       // VmRSS: what it holds now
  long address_space_kb = 0;  // VmSize: what it has mapped, which RLIMIT_AS bounds
};

std::optional<MemoryFigures> memory_of(pid_t pid);

// The one child of this process: the editor of the running session.
pid_t editor_pid();

// The sanitizers keep freed memory in quarantine, which would look like growth; sessions
// started while this lives run without it.
class NoQuarantine {
 public:
  NoQuarantine();
  ~NoQuarantine();
  NoQuarantine(const NoQuarantine&) = delete;
  NoQuarantine& operator=(const NoQuarantine&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace wrenix::e2e
