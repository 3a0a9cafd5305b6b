/*
 * Reads a file once on construction and then saves lists of strings to it, handing each save the
 * disk state recorded by the read or by the latest save that reported one.
 */
#include "file/open_file.hpp"

#include <cstddef>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>

#include "file/byte_source.hpp"
#include "file/content_hash.hpp"

namespace wrenix::file {

OpenFile::OpenFile(std::string path) : path_(std::move(path)) {
  const ReadOutcome read = read_file(path_, [this](std::size_t size) {
    // The buffer only grows here, however often more room is asked for; it is cut to the bytes
    // really read once the read is over.
    loaded_.resize(std::max(loaded_.size(), size));
    return std::span<char>(loaded_);
  });
  status_ = read.status;
  loaded_.resize(read.size);
  disk_ = status_ == ReadStatus::Missing ? disk_file_of_missing(path_) : read.disk;
  // As the load's scan of the text would.
  if (status_ == ReadStatus::Read) {
    disk_.content_hash = content_hash_of(loaded_);
  }
}

WriteOutcome OpenFile::write(const std::vector<std::string>& pieces, bool overwrite_changes) {
  std::size_t next = 0;
  // The 64-bit start value keeps the whole sum in 64 bits. Past the last piece an empty view marks
  // the end, and `rewind` lets the pieces be handed out again.
  ByteSource bytes{
      .size = std::accumulate(
          pieces.begin(), pieces.end(), std::uint64_t{0},
          [](std::uint64_t sum, const std::string& piece) { return sum + piece.size(); }),
      .next = [&]() -> std::string_view {
        return next < pieces.size() ? std::string_view(pieces[next++]) : std::string_view();
      },
      .rewind = [&next] { next = 0; }};
  WriteOutcome outcome = write_file(
      path_, {.known = disk_, .overwrite_changes = overwrite_changes, .loaded_text = loaded_},
      bytes);
  if (outcome.disk) {
    disk_ = *outcome.disk;
  }
  return outcome;
}

}  // namespace wrenix::file
