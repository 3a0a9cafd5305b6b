#pragma once

#include <cstddef>

namespace wrenix::support {

// While it lives, one allocation by operator new throws std::bad_alloc, as when memory has run
// out: the one numbered `nth` from its making on (0 the first); all others are served. The
// memory mappings of file::PageArray do not pass through operator new and are not counted.
class FailingAllocation {
 public:
  explicit FailingAllocation(std::size_t nth);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether that allocation came, and was refused.
  bool refused() const;
};

}  // namespace wrenix::support
