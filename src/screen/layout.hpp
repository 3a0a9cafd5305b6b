/*
 * Divides a screen's rows among text pane, mode line and minibuffer line.
 */
#pragma once

#include <cstdint>

#include "document/screen_layout.hpp"

namespace wrenix::screen {

document::ScreenLayout compute_layout(std::uint16_t width, std::uint16_t height);

}  // namespace wrenix::screen
