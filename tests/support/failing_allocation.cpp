#include "support/failing_allocation.hpp"

#include <cstdlib>
#include <new>

namespace wrenix::support {
namespace {

bool armed = false;
std::size_t served_before_refusal = 0;
bool was_refused = false;

}  // namespace

FailingAllocation::FailingAllocation(std::size_t nth) {
  served_before_refusal = nth;
  was_refused = false;
  armed = true;
}

FailingAllocation::~FailingAllocation() {
  armed = false;
}

bool FailingAllocation::refused() const {
  return was_refused;
}

}  // namespace wrenix::support

// The test binary's own operator new: the standard behaviour (malloc, std::bad_alloc on null),
// which AddressSanitizer's would not give, and the one refusal a FailingAllocation asks for.
void* operator new(std::size_t size) {
  using namespace wrenix::support;
  if (armed) {
    if (served_before_refusal == 0) {
      armed = false;
      was_refused = true;
      throw std::bad_alloc();
    }
    --served_before_refusal;
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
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
