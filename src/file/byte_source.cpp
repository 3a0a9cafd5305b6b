#include "file/byte_source.hpp"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "file/last_error.hpp"
#include "file/write_all.hpp"

namespace wrenix::file {
namespace {

// Pieces of this size go into the page cache fastest (measured on ext4: 4 MiB ones took
// several times as long).
constexpr std::size_t write_piece = std::size_t{1} << 20;
constexpr std::uint64_t page = 4096;
// How far the writing runs ahead of the disk.
constexpr std::uint64_t write_behind = std::uint64_t{16} << 20;

// Room for one piece at any place in a page, in a mapping of its own. Where none can be
// had, a piece goes out as it lies, only more slowly: the emergency file is written when
// memory has run out.
class Staging {
 public:
  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    if (pages_ != nullptr) {
      ::munmap(pages_, size);
    }
  }

  // A copy of `piece` that lies at the same place in its page as `offset`.
  std::string_view placed_at(std::uint64_t offset, std::string_view piece) {
    if (pages_ == nullptr) {
      void* pages =
          ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (pages == MAP_FAILED) {
        return piece;
      }
      pages_ = static_cast<char*>(pages);
    }
    char* at = pages_ + offset % page;
    std::memcpy(at, piece.data(), piece.size());
    return {at, piece.size()};
  }

 private:
  static constexpr std::size_t size = write_piece + page;
  char* pages_ = nullptr;
};

// Starts writing the stretch of write_behind bytes that ends at `end` to the disk, and waits
// until the one before it is written: the disk works while the rest is being written, the
// closing fsync finds little left, and no more than two stretches wait to be written. A
// failure of the write shows here, not again at the fsync.
std::error_code hand_over(int fd, std::uint64_t end) {
  const auto length = static_cast<off_t>(write_behind);
  const auto start = static_cast<off_t>(end - write_behind);
  if (::sync_file_range(fd, start, length, SYNC_FILE_RANGE_WRITE) != 0) {
    return last_error();
  }
  if (start > 0 && ::sync_file_range(fd, start - length, length,
                                     SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                         SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
    return last_error();
  }
  return {};
}

}  // namespace

// The kernel copies bytes into the page cache two to three times as slowly when they do not
// lie at the same place in their page as in the file, as every line after an edit that
// changed a line's length: those go through a copy placed to match.
std::error_code write_pieces(int fd, const Pieces& pieces) {
  try {
    Staging staging;
    std::uint64_t offset = 0;
    for (std::string_view chunk = pieces(); !chunk.empty(); chunk = pieces()) {
      while (!chunk.empty()) {
        // Pieces end where the file's write_piece-sized blocks do, and so do the stretches.
        const auto length = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk.size(), write_piece - offset % write_piece));
        std::string_view piece = chunk.substr(0, length);
        if ((reinterpret_cast<std::uintptr_t>(piece.data()) - offset) % page != 0) {
          piece = staging.placed_at(offset, piece);
        }
        if (const std::error_code error = write_all(fd, piece)) {
          return error;
        }
        chunk.remove_prefix(length);
        offset += length;
        if (offset % write_behind == 0) {
          if (const std::error_code error = hand_over(fd, offset)) {
            return error;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return error_of(ENOMEM);
  }
  return {};
}

}  // namespace wrenix::file
