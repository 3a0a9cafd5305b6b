#include "file/byte_source.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file/file_descriptor.hpp"
#include "file/page_array.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::file {
namespace {

using support::read_bytes;
using support::TempDir;

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// Bytes that tell every place of a buffer from the others, in pages of their own.
PageArray<char> paged_text(std::size_t size) {
  PageArray<char> text(size);
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  }
  return text;
}

// Pieces that lie at the place in their page that they take in the file go out as they lie,
// the others and the short ones through a copy; a piece gathered after one written as it
// lies starts where that one ended, in the middle of a page.
TEST(WritePieces, EveryPieceLandsInItsPlaceWhereverItLiesInItsPage) {
  struct Case {
    std::string_view name;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // start and length in the text
  };
  const Case cases[] = {
      {"in order, as unchanged lines are", {{0, 5000}, {5000, 3 * mebibyte}}},
      {"a run in its place, then runs out of theirs",
       {{0, 5000}, {9000, 100}, {9100, 20000}, {40000, 2 * mebibyte}}},
      {"out of place from the first", {{17, 3}, {100, mebibyte - 1}, {0, 2 * mebibyte + 5}}},
      {"many short ones after a long one in its place",
       {{0, mebibyte + 123}, {7, 1}, {9, 1}, {11, 2}, {13, 1}, {0, 40000}}},
      {"across a stretch handed to the disk", {{0, 17 * mebibyte + 3}, {5, 16 * mebibyte}}},
  };
  const PageArray<char> text = paged_text(34 * mebibyte);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir / "doc.txt";
    std::string expected;
    for (const auto& [start, length] : c.pieces) {
      expected += std::string_view(text.data() + start, length);
    }
    const FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_GE(fd.get(), 0);
    std::size_t next = 0;
    const std::error_code error = write_pieces(fd.get(), [&]() -> std::string_view {
      if (next == c.pieces.size()) {
        return {};
      }
      const auto [start, length] = c.pieces[next++];
      return std::string_view(text.data() + start, length);
    });
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(read_bytes(path) == expected) << "the file differs";
  }
}

}  // namespace
}  // namespace wrenix::file
