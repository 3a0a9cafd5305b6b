#include "screen/layout.hpp"

namespace wrenix::screen {

document::ScreenLayout compute_layout(std::uint16_t, std::uint16_t) {
  return {};
}  // placeholder

}  // namespace wrenix::screen
