#include "term/raw_mode.hpp"

namespace wrenix::term {

// Placeholder bodies.
RawMode::RawMode(int fd) : fd_(fd) {}
RawMode::~RawMode() = default;
RawMode::RawMode(RawMode&& other) noexcept
    : fd_(other.fd_), saved_(other.saved_), active_(other.active_) {
  other.active_ = false;
}
void RawMode::restore() {
  active_ = false;
}

}  // namespace wrenix::term
