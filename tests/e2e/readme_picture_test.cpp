// README.md shows the editor as a capture of a real screen. This test takes the capture afresh
// and fails when the README's copy differs. It leaves the README with the fresh capture in
// the build tree, never in the source tree: scripts/readme-picture copies it from there.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/editor_run.hpp"

namespace wrenix::e2e {
namespace {

constexpr std::string_view begin_marker = "<!-- screen capture: begin -->\n```text\n";
constexpr std::string_view end_marker = "```\n<!-- screen capture: end -->";

const std::filesystem::path readme_path = std::filesystem::path(WRENIX_SOURCE_DIR) / "README.md";

// The first frame on the sample text, as a new user sees it.
std::string capture_editor() {
  const TempDir dir;
  dir.write("notes.txt",
            read_file(std::filesystem::path(WRENIX_SOURCE_DIR) / "samples/sample.txt"));
  PtySession session(editor_options("notes.txt", dir.path()));
  EXPECT_TRUE(wait_for_first_frame(session)) << session.describe();
  std::string picture;
  for (int row = 0; row < session.screen().rows(); ++row) {
    picture += trimmed_row(session.screen(), row) + "\n";
  }
  session.send(keys::esc);
  EXPECT_TRUE(session.wait_exit().has_value());
  return picture;
}

TEST(ReadmePicture, MatchesWhatTheEditorShows) {
  const std::string readme = read_file(readme_path);
  const std::size_t begin = readme.find(begin_marker);
  const std::size_t end = readme.find(end_marker);
  ASSERT_NE(begin, std::string::npos) << "README.md has no screen capture block";
  ASSERT_NE(end, std::string::npos) << "README.md has no end to its screen capture block";
  const std::size_t picture_start = begin + begin_marker.size();
  const std::string shown = readme.substr(picture_start, end - picture_start);

  const std::string fresh = capture_editor();
  if (!HasFailure()) {
    std::ofstream(WRENIX_FRESH_README, std::ios::binary)
        << readme.substr(0, picture_start) << fresh << readme.substr(end);
  }
  EXPECT_EQ(shown, fresh) << "run scripts/readme-picture to bring README.md up to date";
}

}  // namespace
}  // namespace wrenix::e2e
