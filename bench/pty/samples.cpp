/*
 * Groups measured values by name and reduces a name's values to median, extremes and count each
 * time they are asked for.
 */
#include "pty/samples.hpp"

#include <algorithm>

namespace wrenix::bench {

void Samples::add_all(const std::string& name, const std::vector<double>& values) {
  std::vector<double>& into = values_[name];
  into.insert(into.end(), values.begin(), values.end());
}

std::optional<Summary> Samples::summary(const std::string& name) const {
  const auto found = values_.find(name);
  // add_all with no values still creates the name, so an empty list counts as not measured too.
  if (found == values_.end() || found->second.empty()) {
    return std::nullopt;
  }
  std::vector<double> sorted = found->second;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  // Values 1, 2, 4, 9 give (2 + 4) / 2 = 3.
  const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  return Summary{median, sorted.front(), sorted.back(), n};
}

std::vector<std::string> Samples::names_starting_with(const std::string& prefix) const {
  std::vector<std::string> names;
  // The map is ordered, so names sharing a prefix are adjacent.
  for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix);
       ++it) {
    names.push_back(it->first);
  }
  return names;
}

}  // namespace wrenix::bench
