#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

// xxHash's streaming state.
struct XXH3_state_s;

namespace wrenix::file {

// What a file's bytes hash to (128-bit XXH3): equal hashes mean equal bytes, so a file whose
// times changed can be told apart from one whose bytes did without keeping a copy of them.
struct ContentHash {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const ContentHash&) const = default;
};

// Takes in bytes a stretch at a time, in the passes that already go over every byte of a
// file. Throws std::bad_alloc when its state cannot be had.
class ContentHasher {
 public:
  ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;
  ~ContentHasher();

  void add(std::string_view bytes);
  ContentHash hash() const;

 private:
  struct Free {
    void operator()(XXH3_state_s* state) const;
  };
  std::unique_ptr<XXH3_state_s, Free> state_;
};

ContentHash content_hash_of(std::string_view bytes);

// The hash of the file open as `fd`, read from its start a stretch at a time (in memory of
// its own, which stays small whatever the file's size), or why it could not be read.
struct FileHash {
  ContentHash hash;
  std::error_code error;
};
FileHash content_hash_of_file(int fd);

}  // namespace wrenix::file
