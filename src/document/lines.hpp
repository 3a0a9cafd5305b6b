#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wrenix::document {

// The document's lines, UTF-8, without terminators, indexed by line number.
class Lines {
 public:
  Lines() = default;
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  std::string_view operator[](std::size_t i) const { return lines_[i]; }

  // The line's own text, for changing it in place.
  std::string& edit(std::size_t i) { return lines_[i]; }
  void insert(std::size_t i, std::string text) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i), std::move(text));
  }
  void erase(std::size_t i) { lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i)); }

  bool operator==(const Lines&) const = default;

 private:
  std::vector<std::string> lines_;
};

}  // namespace wrenix::document
