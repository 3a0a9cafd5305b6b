#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pty/samples.hpp"

namespace wrenix::bench {

enum class Unit { Seconds, Mebibytes, Bytes, Ratio };

struct Row {
  std::string label;  // a section heading when it has no value
  std::optional<Summary> value;
  Unit unit = Unit::Seconds;
  std::string goal;
  std::string verdict;
};

// The rows under their headings, with medians, min..max, sample counts and verdicts.
class Report {
 public:
  explicit Report(const Samples& samples) : samples_(samples) {}

  void heading(const std::string& text);
  // A measurement; rows of measurements that were not made are left out.
  void measured(const std::string& label, const std::string& name, Unit unit);
  // Whether the median of `name` is at most `limit`.
  void at_most(const std::string& label, const std::string& name, double limit, Unit unit);
  // Whether median(numerator) / median(denominator) is at most `limit`.
  void ratio_at_most(const std::string& label, const std::string& numerator,
                     const std::string& denominator, double limit);

  std::string table() const;

 private:
  const Samples& samples_;
  std::vector<Row> rows_;
};

}  // namespace wrenix::bench
