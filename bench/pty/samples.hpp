#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wrenix::bench {

struct Summary {
  double median = 0;
  double min = 0;
  double max = 0;
  std::size_t count = 0;
};

// Every measurement of a run by name: seconds for times, bytes for sizes.
class Samples {
 public:
  void add(const std::string& name, double value) { values_[name].push_back(value); }
  void add_all(const std::string& name, const std::vector<double>& values);
  std::optional<Summary> summary(const std::string& name) const;
  std::vector<std::string> names_starting_with(const std::string& prefix) const;

 private:
  std::map<std::string, std::vector<double>> values_;
};

}  // namespace wrenix::bench
