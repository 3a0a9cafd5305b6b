#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <system_error>

#include "file/disk_file.hpp"

namespace wrenix::file {

enum class ReadStatus : std::uint8_t {
  Read,
  Missing,     // the path names nothing
  Unreadable,  // anything else that stops the read
};

// Where the bytes go, owned by the caller: `room(size)` makes the storage at least `size`
// bytes long, keeping what it holds, and returns all of it. It may throw (std::bad_alloc).
using Room = std::function<std::span<char>(std::size_t size)>;

struct ReadOutcome {
  ReadStatus status = ReadStatus::Read;
  std::error_code error;  // why, when not Read
  std::size_t size = 0;   // how many bytes of the room the file filled, when Read
  DiskFile disk;          // the file once read and where it stands, when Read
};

// Reads the regular file at `path` whole, into one buffer that `room` gives. Missing only
// when the path names nothing (ENOENT); a directory, a FIFO or a device is Unreadable.
ReadOutcome read_file(const std::string& path, const Room& room);

}  // namespace wrenix::file
