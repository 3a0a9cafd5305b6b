/*
 * Caps each side on its own, then gives up rows, never columns, to meet the cell limit.
 */
#include "term/drawable_size.hpp"

#include <algorithm>
#include <cstdint>

namespace wrenix::term {
namespace {

constexpr std::uint16_t max_side = 10'000;
constexpr std::uint32_t max_cells = 16'000'000;

}  // namespace

TerminalSize drawable_size(TerminalSize size) {
  const std::uint16_t columns = std::min(size.columns, max_side);
  std::uint16_t rows = std::min(size.rows, max_side);
  // Zero columns must not reach the division; 10,000 by 10,000 becomes 10,000 by 1,600.
  if (columns > 0 && std::uint32_t{columns} * rows > max_cells) {
    rows = static_cast<std::uint16_t>(max_cells / columns);
  }
  return {columns, rows};
}

}  // namespace wrenix::term
