// README.md shows the editor as a capture of a real screen. This test takes the capture afresh
// and fails when the README's copy differs. It leaves the README with the fresh capture in
// the build tree, never in the source tree: scripts/readme-picture copies it from there.

#include <gtest/gtest.h>

#include <string>

#include "e2e/editor_run.hpp"
#include "support/file_bytes.hpp"

namespace wrenix::e2e {
namespace {

using support::write_bytes;

constexpr std::string_view begin_marker = "<!-- screen capture: begin -->\n```text\n";
constexpr std::string_view end_marker = "```\n<!-- screen capture: end -->";

const std::filesystem::path readme_path = std::filesystem::path(WRENIX_SOURCE_DIR) / "README.md";

// The first frame on the sample text, as a new user sees it.
std::string capture_editor() {
  const TempDir dir;
  dir.write("notes.txt",
            read_bytes(std::filesystem::path(WRENIX_SOURCE_DIR) / "samples/sample.txt"));
  EditorSession session(editor_options("notes.txt", dir.path()));
  std::string picture;
  for (int row = 0; row < session.screen().rows(); ++row) {
    picture += trimmed_row(session.screen(), row) + "\n";
  }
  session.send(keys::esc);
  EXPECT_TRUE(session.wait_exit().has_value());
  return picture;
}

TEST(ReadmePicture, MatchesWhatTheEditorShows) {
  const std::string readme = read_bytes(readme_path);
  const std::size_t begin = readme.find(begin_marker);
  const std::size_t end = readme.find(end_marker);
  ASSERT_NE(begin, std::string::npos) << "README.md has no screen capture block";
  ASSERT_NE(end, std::string::npos) << "README.md has no end to its screen capture block";
  const std::size_t picture_start = begin + begin_marker.size();
  const std::string shown = readme.substr(picture_start, end - picture_start);

  const std::string fresh = capture_editor();
  if (!HasFailure()) {
    write_bytes(WRENIX_FRESH_README, readme.substr(0, picture_start) + fresh + readme.substr(end));
  }
  EXPECT_EQ(shown, fresh) << "run scripts/readme-picture to bring README.md up to date";
}

}  // namespace
}  // namespace wrenix::e2e
