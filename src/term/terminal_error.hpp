#pragma once

#include <stdexcept>
#include <string>

namespace wrenix::term {

// A failed operation on the terminal. It ends the run; the entry point reports it as
// "Error: " + what(), e.g. "Error: reading the terminal: os error 5 (EIO): Input/output error".
class TerminalError : public std::runtime_error {
 public:
  TerminalError(std::string operation, int error_number);

  const std::string& operation() const { return operation_; }
  int error_number() const { return error_number_; }

 private:
  std::string operation_;
  int error_number_;
};

}  // namespace wrenix::term
