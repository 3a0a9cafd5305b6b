#include "file/byte_source.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "file/last_error.hpp"
#include "file/page_array.hpp"
#include "file/write_all.hpp"

namespace wrenix::file {
namespace {

// Pieces of this size go into the page cache fastest (measured on ext4: 4 MiB ones took
// several times as long).
constexpr std::size_t write_piece = std::size_t{1} << 20;
constexpr std::uint64_t page = 4096;
// How far the writing runs ahead of the disk.
constexpr std::uint64_t write_behind = std::uint64_t{16} << 20;

// Room for the bytes of one block of the file, from any place in a page, in a mapping of its
// own made at first use. Where none can be had, pieces go out as they lie, one write each,
// only more slowly: the emergency file is written when memory has run out.
class Staging {
 public:
  // The room; null when it cannot be had.
  char* pages() {
    if (pages_.size() == 0 && !refused_) {
      try {
        pages_.resize(size);
      } catch (const std::bad_alloc&) {
        refused_ = true;
      }
    }
    return refused_ ? nullptr : pages_.data();
  }

 private:
  static constexpr std::size_t size = write_piece + page;
  PageArray<char> pages_;
  bool refused_ = false;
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

// The pieces written to a file from its start, gathered in the staging room, placed to match
// the file's pages, and written a block at a time. The kernel copies bytes into the page
// cache two to three times as slowly when they do not lie at the same place in their page as
// in the file (every line after an edit that changed a line's length), and, from a source as
// large as a loaded text, more slowly than a copy to the room and its copy from there (a
// 1 GiB save right after its file was copied: 0.67 s against 0.94 s); short pieces, such as
// single lines, would each take a write.
class PieceWriter {
 public:
  PieceWriter(int fd, ContentHasher* hasher) : fd_(fd), hasher_(hasher) {}

  std::error_code put(std::string_view chunk) {
    while (!chunk.empty()) {
      // Writes end where the file's write_piece-sized blocks do, and so do the stretches.
      const std::uint64_t end = written_ + staged_;
      const auto length = static_cast<std::size_t>(
          std::min<std::uint64_t>(chunk.size(), write_piece - end % write_piece));
      const std::string_view piece = chunk.substr(0, length);
      chunk.remove_prefix(length);
      // Hashed on the way through, while the piece is in the cache for its copy.
      if (hasher_ != nullptr) {
        hasher_->add(piece);
      }
      char* room = staging_.pages();
      if (room == nullptr) {
        if (const std::error_code error = write(piece)) {
          return error;
        }
        continue;
      }
      std::memcpy(room + written_ % page + staged_, piece.data(), length);
      staged_ += length;
      if ((written_ + staged_) % write_piece == 0) {
        if (const std::error_code error = flush()) {
          return error;
        }
      }
    }
    return {};
  }

  std::error_code flush() {
    if (staged_ == 0) {
      return {};
    }
    const std::string_view gathered(staging_.pages() + written_ % page, std::exchange(staged_, 0));
    return write(gathered);
  }

 private:
  std::error_code write(std::string_view bytes) {
    if (const std::error_code error = write_all(fd_, bytes)) {
      return error;
    }
    written_ += bytes.size();
    return written_ % write_behind == 0 ? hand_over(fd_, written_) : std::error_code();
  }

  int fd_;
  ContentHasher* hasher_;
  std::uint64_t written_ = 0;
  std::size_t staged_ = 0;  // gathered after the written bytes
  Staging staging_;
};

}  // namespace

std::error_code write_pieces(int fd, const Pieces& pieces, ContentHash* hash) {
  try {
    std::optional<ContentHasher> hasher;
    if (hash != nullptr) {
      hasher.emplace();
    }
    PieceWriter writer(fd, hasher ? &*hasher : nullptr);
    for (std::string_view chunk = pieces(); !chunk.empty(); chunk = pieces()) {
      if (const std::error_code error = writer.put(chunk)) {
        return error;
      }
    }
    if (hasher) {
      *hash = hasher->hash();
    }
    return writer.flush();
  } catch (const std::bad_alloc&) {
    return error_of(ENOMEM);
  }
}

}  // namespace wrenix::file
