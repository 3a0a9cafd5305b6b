#include "file/content_hash.hpp"

#include <unistd.h>
#include <xxhash.h>
#if defined(__x86_64__)
#include <xxh_x86dispatch.h>
#endif

#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>

#include "file/last_error.hpp"

namespace wrenix::file {
namespace {

// Small enough to stay in the processor's cache between the read and the hash.
constexpr std::size_t read_stretch = std::size_t{256} << 10;

// The library uses the processor's widest vector unit (AVX2 where there is one) only through
// its dispatching entry points; without them, hashing a 1 GiB load took about 50 ms longer.
void update(XXH3_state_t* state, std::string_view bytes) {
#if defined(__x86_64__)
  XXH3_128bits_update_dispatch(state, bytes.data(), bytes.size());
#else
  XXH3_128bits_update(state, bytes.data(), bytes.size());
#endif
}

XXH128_hash_t one_shot(std::string_view bytes) {
#if defined(__x86_64__)
  return XXH3_128bits_dispatch(bytes.data(), bytes.size());
#else
  return XXH3_128bits(bytes.data(), bytes.size());
#endif
}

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
  update(state_.get(), bytes);
}

ContentHash ContentHasher::hash() const {
  return from_xxh(XXH3_128bits_digest(state_.get()));
}

ContentHash content_hash_of(std::string_view bytes) {
  return from_xxh(one_shot(bytes));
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
