/*
 * Yields an empty list of lines whatever text it is given.
 */
#include "document/load.hpp"

namespace wrenix::document {

std::vector<std::string_view> split_lines(std::string_view) {
  return {};
}  // placeholder

}  // namespace wrenix::document
