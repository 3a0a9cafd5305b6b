#include "file/content_hash.hpp"

#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>

#include "file/last_error.hpp"

namespace wrenix::file {
namespace {

// Small enough to stay in the processor's cache between the read and the hash.
constexpr std::size_t read_stretch = std::size_t{256} << 10;

ContentHash from_xxh(XXH128_hash_t hash) {
  return {.low = hash.low64, .high = hash.high64};
}

}  // namespace

void ContentHasher::Free::operator()(XXH3_state_s* state) const {
  XXH3_freeState(state);
}

ContentHasher::ContentHasher() : state_(XXH3_createState()) {
  if (state_ == nullptr) {
    throw std::bad_alloc();
  }
  XXH3_128bits_reset(state_.get());
}

ContentHasher::~ContentHasher() = default;

void ContentHasher::add(std::string_view bytes) {
  XXH3_128bits_update(state_.get(), bytes.data(), bytes.size());
}

ContentHash ContentHasher::hash() const {
  return from_xxh(XXH3_128bits_digest(state_.get()));
}

ContentHash content_hash_of(std::string_view bytes) {
  return from_xxh(XXH3_128bits(bytes.data(), bytes.size()));
}

FileHash content_hash_of_file(int fd) {
  ContentHasher hasher;
  const std::unique_ptr<char[]> room = std::make_unique_for_overwrite<char[]>(read_stretch);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, room.get(), read_stretch, at);
    if (got == 0) {
      return {.hash = hasher.hash(), .error = {}};
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {.hash = {}, .error = last_error()};
    }
    hasher.add({room.get(), static_cast<std::size_t>(got)});
    at += got;
  }
}

}  // namespace wrenix::file
