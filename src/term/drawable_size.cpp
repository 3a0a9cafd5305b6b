#include "term/drawable_size.hpp"

#include <algorithm>
#include <cstdint>

namespace wrenix::term {
namespace {

constexpr std::uint16_t kMaxSide = 10'000;
constexpr std::uint32_t kMaxCells = 16'000'000;

}  // namespace

TerminalSize drawable_size(TerminalSize size) {
  const std::uint16_t columns = std::min(size.columns, kMaxSide);
  std::uint16_t rows = std::min(size.rows, kMaxSide);
  if (columns > 0 && std::uint32_t{columns} * rows > kMaxCells) {
    rows = static_cast<std::uint16_t>(kMaxCells / columns);
  }
  return {columns, rows};
}

}  // namespace wrenix::term
