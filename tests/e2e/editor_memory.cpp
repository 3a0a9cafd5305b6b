/*
 * Reads process memory figures and finds the editor's pid through /proc, and switches the address
 * sanitizer's quarantine off for a while. The switch works through this process's environment, so
 * it must be in place before a session starts.
 */
#include "e2e/editor_memory.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace wrenix::e2e {
namespace {

constexpr std::string_view asan_options = "ASAN_OPTIONS";

// The leading newline ties the name to the start of a line. The 2 skips that newline and the
// colon; atol then passes over the blanks and stops before "kB".
std::optional<long> field_kb(const std::string& status, std::string_view name) {
  const std::size_t at = status.find(std::string("\n").append(name).append(":"));
  if (at == std::string::npos) {
    return std::nullopt;
  }
  return std::atol(status.c_str() + at + name.size() + 2);
}

}  // namespace

std::optional<MemoryFigures> memory_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::ostringstream status;
  status << file.rdbuf();
  const std::optional<long> peak = field_kb(status.str(), "VmHWM");
  const std::optional<long> resident = field_kb(status.str(), "VmRSS");
  const std::optional<long> address_space = field_kb(status.str(), "VmSize");
  // A process that is gone or a zombie has no such fields, which gives no figures instead of
  // zeros.
  if (!peak || !resident || !address_space) {
    return std::nullopt;
  }
  return MemoryFigures{*peak, *resident, *address_space};
}

pid_t editor_pid() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // The name stands in parentheses and may itself contain blanks or a ")", so the last one marks
    // its end.
    const std::size_t end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) {
      continue;
    }
    // After the name: the state, then the parent's pid.
    std::istringstream fields(text.substr(end_of_name + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == ::getpid()) {
      return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
  }
  // No child was found; 0 is no process's pid here.
  return 0;
}

NoQuarantine::NoQuarantine() {
  const char* options = std::getenv(asan_options.data());
  if (options != nullptr) {
    previous_ = options;
  }
  // Added after the existing options, because the sanitizer lets a later setting override an
  // earlier one.
  const std::string without =
      previous_.value_or("") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  ::setenv(asan_options.data(), without.c_str(), 1);
}

// A variable that was unset before is removed again, not left behind empty.
NoQuarantine::~NoQuarantine() {
  if (previous_) {
    ::setenv(asan_options.data(), previous_->c_str(), 1);
  } else {
    ::unsetenv(asan_options.data());
  }
}

}  // namespace wrenix::e2e
