#include "document/load.hpp"

#include <new>
#include <utility>

#include "document/line_scan.hpp"
#include "document/read_file.hpp"

namespace wrenix::document {
namespace {

constexpr std::string_view fallback_text = "Error reading file";

}  // namespace

LoadedDocument load_document(const std::string& file_path, std::ostream& diagnostics) {
  LoadOutcome outcome = LoadOutcome::Unreadable;
  try {
    FileBytes file = read_file(file_path);
    outcome = file.outcome;
    if (outcome == LoadOutcome::Loaded) {
      // The lines stay views into the file's buffer: nothing is copied line by line.
      PageArray<std::uint64_t> line_starts;
      const LineScan scan =
          scan_lines(std::string_view(file.bytes.data(), file.bytes.size()), line_starts);
      if (scan.valid_utf8) {
        return {.lines = Lines(std::move(file.bytes), std::move(line_starts), scan),
                .outcome = LoadOutcome::Loaded,
                .disk = {.resolved_path = resolve_path(file_path).path,
                         .identity = file.identity,
                         .holds_loaded_text = true}};
      }
      outcome = LoadOutcome::Unreadable;
    }
  } catch (const std::bad_alloc&) {
    // A file larger than the memory at hand cannot be read, like any other that fails.
    outcome = LoadOutcome::Unreadable;
  }
  diagnostics << "Failed to read file: " << file_path << "\n";
  if (outcome == LoadOutcome::Missing) {
    return {.lines = Lines(),
            .outcome = outcome,
            .disk = {.resolved_path = resolve_path(file_path).path,
                     .identity = std::nullopt,
                     .holds_loaded_text = false}};
  }
  return {.lines = Lines({std::string(fallback_text)}), .outcome = outcome, .disk = {}};
}

}  // namespace wrenix::document
