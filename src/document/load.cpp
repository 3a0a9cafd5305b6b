#include "document/load.hpp"

#include <algorithm>
#include <utility>

#include "document/file_format.hpp"
#include "document/read_file.hpp"
#include "document/split_lines.hpp"
#include "document/utf8_validation.hpp"

namespace wrenix::document {
namespace {

constexpr std::string_view fallback_text = "Error reading file";

// Copies each line out of the file's buffer once, straight into its own string.
Lines lines_of(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for_each_line(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  return Lines(std::move(lines));
}

}  // namespace

LoadedDocument load_document(const std::string& file_path, std::ostream& diagnostics) {
  FileBytes file = read_file(file_path);
  if (file.outcome == LoadOutcome::Loaded && !is_valid_utf8(file.bytes)) {
    file.outcome = LoadOutcome::Unreadable;
  }
  if (file.outcome != LoadOutcome::Loaded) {
    diagnostics << "Failed to read file: " << file_path << "\n";
    return {.lines = lines_of(fallback_text), .format = {}, .outcome = file.outcome};
  }
  return {.lines = lines_of(file.bytes),
          .format = detect_file_format(file.bytes),
          .outcome = LoadOutcome::Loaded};
}

}  // namespace wrenix::document
