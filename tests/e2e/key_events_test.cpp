#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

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

// A terminal sends one byte for Ctrl+\ and Ctrl+4 (and so on up to Ctrl+_ and Ctrl+7): it is
// Ctrl with the digit, which types the digit, in the document and in the minibuffer alike.
TEST_F(EditorKeyEvents, ControlPunctuationTypesTheDigitThatSharesItsByte) {
  for (const std::string_view byte : {"\x1c", "\x1d", "\x1e", "\x1f"}) {
    session_.send(byte);
  }
  EXPECT_TRUE(first_line_reads("4567xyz")) << session_.describe();
  session_.send(keys::ctrl_x);
  session_.send("\x1c");
  EXPECT_TRUE(session_.wait_until([](const VirtualScreen& screen) {
    return trimmed_row(screen, mode_line_row) == " Minor :: keys.txt" &&
           trimmed_row(screen, minibuffer_row) == "4";
  })) << session_.describe();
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

// Alt+Shift+X, Alt+Shift+P, Alt+], Alt+_ and Alt+^ send what a terminal's reply strings begin
// with; typed at a fast typist's pace, the keys after them still land where the mode puts
// them.
TEST(EditorKeyEventsAtTypingPace, KeysAfterAnAltKeyThatBeginsAReplyAreTyped) {
  const struct {
    std::string_view name;
    std::string_view mode_key;  // sent first, to reach the mode
    std::string mode;
    std::string_view alt_key;
    std::string typed;  // into the document in Edit, into the minibuffer otherwise
  } cases[] = {
      {"Alt+Shift+X in Edit", "", "Edit", "\x1bX", "Xab"},
      {"Alt+Shift+X in Minor", keys::ctrl_x, "Minor", "\x1bX", "Xab"},
      {"Alt+Shift+X in Major", keys::alt_x, "Major", "\x1bX", "Xab"},
      {"Alt+Shift+P in Edit", "", "Edit", "\x1bP", "Pab"},
      {"Alt+] in Edit", "", "Edit", "\x1b]", "]ab"},
      {"Alt+_ in Minor", keys::ctrl_x, "Minor", "\x1b_", "_ab"},
      {"Alt+^ in Edit", "", "Edit", "\x1b^", "^ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("keys.txt", "xyz\n");
    EditorSession session(editor_options("keys.txt", dir.path()));
    const auto in_mode = [&](const VirtualScreen& screen) {
      return trimmed_row(screen, mode_line_row).starts_with(" " + c.mode + " :: ");
    };
    if (!c.mode_key.empty()) {
      session.send(c.mode_key);
      ASSERT_TRUE(session.wait_until(in_mode)) << session.describe();
    }
    for (const std::string_view key : {c.alt_key, std::string_view("a"), std::string_view("b")}) {
      session.send(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    const bool into_document = c.mode == "Edit";
    EXPECT_TRUE(session.wait_until([&](const VirtualScreen& screen) {
      return in_mode(screen) &&
             pane_interior(screen, 1) == "   1 " + (into_document ? c.typed : "") + "xyz" &&
             trimmed_row(screen, minibuffer_row) == (into_document ? "" : c.typed);
    })) << session.describe();
  }
}

}  // namespace
}  // namespace wrenix::e2e
