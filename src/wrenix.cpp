#include <string>
#include <vector>

#include "shell/run_editor.hpp"
#include "term/terminal_error.hpp"

#ifdef WRENIX_TEST_HOOKS
#include <cstdlib>
#include <new>

// AddressSanitizer's operator new ends the process when memory runs out, where the standard
// one throws std::bad_alloc. The tests run the editor out of memory (allocator_may_return_null=1
// makes the sanitizer's malloc answer null), so their build has the standard behaviour back.
void* operator new(std::size_t size) {
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t /*unused*/) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t /*unused*/) noexcept {
  std::free(memory);
}
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  try {
    return wrenix::shell::run_editor(arguments);
  } catch (const wrenix::term::TerminalError& error) {
    // By now every guard has given the terminal back, so the report lands on a sane screen.
    wrenix::shell::report_terminal_error(error);
    return 1;
  }
}
