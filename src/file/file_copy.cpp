/*
 * Reads a descriptor into a private anonymous mapping until a read returns nothing, doubling the
 * mapping whenever it is full. The stated size is only a first guess: for 100 bytes the room is
 * 101, and the spare byte lets the next read find the end.
 */
#include "file/file_copy.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "file/last_error.hpp"

namespace wrenix::file {

FileCopy::FileCopy(int fd, std::size_t expected_size) {
  // One byte more than stated, so that an unchanged file is read without growing the copy.
  if (!grow(expected_size + 1)) {
    return;
  }
  for (;;) {
    if (size_ == capacity_ && !grow(2 * capacity_)) {
      return;
    }
    // Reading at size_ leaves the descriptor's own offset alone and resumes correctly after a
    // short or interrupted read.
    const ssize_t got = ::pread(fd, data_ + size_, capacity_ - size_, static_cast<off_t>(size_));
    if (got == 0) {
      return;
    }
    if (got < 0) {
      if (errno != EINTR) {
        error_ = last_error();
        return;
      }
      continue;
    }
    size_ += static_cast<std::size_t>(got);
  }
}

FileCopy::~FileCopy() {
  if (data_ != nullptr) {
    ::munmap(data_, capacity_);
  }
}

// On failure the old mapping, data_ and capacity_ stay as they were, so the destructor still
// unmaps the right range.
bool FileCopy::grow(std::size_t capacity) {
  void* pages = data_ == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                 : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (pages == MAP_FAILED) {
    error_ = {ENOMEM, std::generic_category()};
    return false;
  }
  data_ = static_cast<char*>(pages);
  capacity_ = capacity;
  return true;
}

}  // namespace wrenix::file
