/*
 * Collects report rows and renders them as one aligned text table. The methods that add
 * measurements look their samples up at the moment of the call, so values must be in the Samples
 * object before the row is asked for; later ones do not change it. Rows keep raw summaries, and
 * table() turns them into text with units, in the order they were added. A goal is judged by
 * medians alone, with the extremes shown beside them.
 */
#include "pty/report.hpp"

#include <algorithm>
#include <cstdio>

namespace wrenix::bench {
namespace {

constexpr std::string_view met = "met";
constexpr std::string_view missed = "MISSED";
constexpr std::string_view unmeasured = "not measured";

std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string formatted(double value, Unit unit) {
  switch (unit) {
    case Unit::Seconds:
      if (value < 1e-3) {
        return number("%.1f us", value * 1e6);
      }
      return value < 1 ? number("%.2f ms", value * 1e3) : number("%.2f s", value);
    case Unit::Mebibytes:
      return number("%.0f MiB", value / (1 << 20));
    case Unit::Bytes:
      return number("%.0f B", value);
    case Unit::Ratio:
      return number("%.2fx", value);
  }
  return {};
}

std::string padded(std::string text, std::size_t width) {
  // Counts characters, not bytes, so that "…" and the like line up.
  const auto length = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }));
  if (length < width) {
    text.append(width - length, ' ');
  }
  return text;
}

}  // namespace

void Report::heading(const std::string& text) {
  rows_.push_back({.label = text});
}

void Report::measured(const std::string& label, const std::string& name, Unit unit) {
  // With neither a value nor a goal the row would print as a heading, so it is not added at all.
  if (const std::optional<Summary> summary = samples_.summary(name)) {
    rows_.push_back({.label = "  " + label, .value = summary, .unit = unit});
  }
}

void Report::at_most(const std::string& label, const std::string& name, double limit, Unit unit) {
  const std::optional<Summary> summary = samples_.summary(name);
  // Added even without samples, since its goal keeps table() from taking it for a heading. The
  // unrounded median is compared, so 1.004 s misses a limit of 1 s though both print as "1.00 s".
  rows_.push_back({.label = "  " + label,
                   .value = summary,
                   .unit = unit,
                   .goal = "<= " + formatted(limit, unit),
                   .verdict = std::string(!summary                   ? unmeasured
                                          : summary->median <= limit ? met
                                                                     : missed)});
}

void Report::ratio_at_most(const std::string& label, const std::string& numerator,
                           const std::string& denominator, double limit) {
  const std::optional<Summary> top = samples_.summary(numerator);
  const std::optional<Summary> bottom = samples_.summary(denominator);
  Row row{
      .label = "  " + label, .unit = Unit::Ratio, .goal = "<= " + formatted(limit, Unit::Ratio)};
  // No ratio can be formed over a zero median, so that counts as not measured.
  if (top && bottom && bottom->median > 0) {
    // Medians 6 and 3 give 2; with extremes 4..9 over 2..4 the spread runs from 4/4 = 1 to 9/2 =
    // 4.5.
    const double ratio = top->median / bottom->median;
    // The spread of a ratio of medians: the extremes of both against each other.
    row.value = Summary{ratio, top->min / bottom->max, top->max / bottom->min,
                        std::min(top->count, bottom->count)};
    row.verdict = std::string(ratio <= limit ? met : missed);
  } else {
    row.verdict = std::string(unmeasured);
  }
  rows_.push_back(row);
}

std::string Report::table() const {
  // The length of "measurement", this column's header.
  std::size_t label_width = 11;
  for (const Row& row : rows_) {
    label_width = std::max(label_width, row.label.size());
  }
  // Longer texts are not cut but push the later columns right. The dashed rule below repeats these
  // widths, so both must change together.
  const auto line = [&](const std::string& label, const std::string& median,
                        const std::string& spread, const std::string& count,
                        const std::string& goal, const std::string& verdict) {
    return padded(label, label_width) + " | " + padded(median, 10) + " | " + padded(spread, 21) +
           " | " + padded(count, 4) + " | " + padded(goal, 10) + " | " + verdict + "\n";
  };
  std::string text = line("measurement", "median", "min .. max", "n", "goal", "verdict");
  text += std::string(label_width, '-') + "-+-" + std::string(10, '-') + "-+-" +
          std::string(21, '-') + "-+-" + std::string(4, '-') + "-+-" + std::string(10, '-') +
          "-+-" + std::string(12, '-') + "\n";
  for (const Row& row : rows_) {
    if (!row.value && row.goal.empty()) {
      text += row.label + "\n";
      continue;
    }
    const std::string median = row.value ? formatted(row.value->median, row.unit) : "-";
    const std::string spread = row.value ? formatted(row.value->min, row.unit) + " .. " +
                                               formatted(row.value->max, row.unit)
                                         : "-";
    const std::string count = row.value ? std::to_string(row.value->count) : "-";
    text += line(row.label, median, spread, count, row.goal, row.verdict);
  }
  return text;
}

}  // namespace wrenix::bench
