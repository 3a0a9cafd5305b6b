#include "peak_rss.hpp"

#include <fstream>
#include <string>

namespace wrenix::bench {

void reset_peak_rss() {
  // Writing 5 to clear_refs resets the peak RSS the kernel reports as VmHWM.
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t peak_rss_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      return std::stoull(line.substr(6)) * 1024;
    }
  }
  return 0;
}

}  // namespace wrenix::bench
