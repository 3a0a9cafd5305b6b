/*
 * Composes the error's whole text at construction, from the operation and error number it also
 * keeps.
 */
#include "term/terminal_error.hpp"

#include <cstring>

namespace wrenix::term {
namespace {

std::string describe(const std::string& operation, int error_number) {
  // Null for a number without a name, which then prints as "(?)".
  const char* name = strerrorname_np(error_number);
  return operation + ": os error " + std::to_string(error_number) + " (" + (name ? name : "?") +
         "): " + std::strerror(error_number);
}

}  // namespace

// The base is initialised before the members, so describe reads operation before it is moved from.
TerminalError::TerminalError(std::string operation, int error_number)
    : std::runtime_error(describe(operation, error_number)),
      operation_(std::move(operation)),
      error_number_(error_number) {}

}  // namespace wrenix::term
