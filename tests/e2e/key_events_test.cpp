#include <gtest/gtest.h>

#include "e2e/editor_run.hpp"
#include "e2e/pty_session.hpp"

namespace wrenix::e2e {
namespace {

// Starts the editor on a one-line file and waits for the first frame.
class EditorKeyEvents : public ::testing::Test {
 protected:
  EditorKeyEvents()
      : path_(dir_.write("keys.txt", "xyz\n")), session_(editor_options("keys.txt", dir_.path())) {}

  bool first_line_reads(std::string_view text) {
    return session_.wait_until([&](const VirtualScreen& screen) {
      return pane_interior(screen, 1) == "   1 " + std::string(text);
    });
  }

  TempDir dir_;
  std::filesystem::path path_;
  EditorSession session_;
};

TEST_F(EditorKeyEvents, CtrlCIsAKeyPressThatTypesItsLetter) {
  session_.send("\x03");
  EXPECT_TRUE(first_line_reads("cxyz")) << session_.describe();
  session_.send(keys::esc);
  const auto status = session_.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0) << describe(*status);
}

// Terminals that report key kinds send a press, repeats while the key is held, and a
// release: every repeat acts, the release never does.
TEST_F(EditorKeyEvents, RepeatsActAndReleasesDoNothing) {
  constexpr std::string_view press_a = "\x1b[97u";
  constexpr std::string_view repeat_a = "\x1b[97;1:2u";
  constexpr std::string_view release_a = "\x1b[97;1:3u";
  session_.send(press_a);
  ASSERT_TRUE(first_line_reads("axyz")) << session_.describe();
  session_.send(repeat_a);
  ASSERT_TRUE(first_line_reads("aaxyz")) << session_.describe();
  session_.send(release_a);
  session_.send("b");
  EXPECT_TRUE(first_line_reads("aabxyz")) << session_.describe();
}

}  // namespace
}  // namespace wrenix::e2e
