/*
 * Checks RawMode against a pseudo-terminal by reading the termios settings back while the guard is
 * active and after it ends. The fixture gives the terminal unusual settings and keeps them in
 * original_, which the tests compare with after restore(), destruction and a move. Two further
 * tests pin the operation name and errno that TerminalError carries, for a pipe and for a terminal
 * that hung up.
 */
#include "term/raw_mode.hpp"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

#include "support/pty.hpp"
#include "term/terminal_error.hpp"

namespace wrenix::term {
namespace {

termios settings_of(int fd) {
  termios settings{};
  EXPECT_EQ(tcgetattr(fd, &settings), 0);
  return settings;
}

// Goes field by field because comparing the raw bytes of two termios could also compare padding.
// EXPECT lets one run report every field that differs.
void expect_same_settings(const termios& actual, const termios& expected) {
  EXPECT_EQ(actual.c_iflag, expected.c_iflag);
  EXPECT_EQ(actual.c_oflag, expected.c_oflag);
  EXPECT_EQ(actual.c_cflag, expected.c_cflag);
  EXPECT_EQ(actual.c_lflag, expected.c_lflag);
  EXPECT_EQ(actual.c_line, expected.c_line);
  EXPECT_TRUE(
      std::equal(std::begin(actual.c_cc), std::end(actual.c_cc), std::begin(expected.c_cc)));
  EXPECT_EQ(cfgetispeed(&actual), cfgetispeed(&expected));
  EXPECT_EQ(cfgetospeed(&actual), cfgetospeed(&expected));
}

// A pseudo-terminal whose settings differ from the defaults in a few places, so that putting
// back "the defaults" would not pass for putting back what was there.
class RawModeTest : public ::testing::Test {
 protected:
  RawModeTest() {
    termios settings = settings_of(pty_.slave());
    settings.c_iflag |= IXANY;
    settings.c_lflag &= ~ECHOE;
    settings.c_cc[VERASE] = 0x08;
    settings.c_cc[VMIN] = 4;
    EXPECT_EQ(tcsetattr(pty_.slave(), TCSANOW, &settings), 0);
    // Read back rather than copied from settings: tcsetattr reports success when any of the
    // requested changes took effect, so only the terminal can say what was there.
    original_ = settings_of(pty_.slave());
  }

  support::Pty pty_;
  termios original_{};
};

TEST_F(RawModeTest, KeysArriveUnprocessedWhileActive) {
  RawMode raw(pty_.slave());
  EXPECT_TRUE(raw.active());
  const termios settings = settings_of(pty_.slave());
  EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // A read now waits for one byte and no timer runs. The fixture had set VMIN to 4, so a 1 here
  // must come from RawMode.
  EXPECT_EQ(settings.c_cc[VMIN], 1);
  EXPECT_EQ(settings.c_cc[VTIME], 0);
}

TEST_F(RawModeTest, RestorePutsBackExactlyWhatItFound) {
  RawMode raw(pty_.slave());
  raw.restore();
  EXPECT_FALSE(raw.active());
  expect_same_settings(settings_of(pty_.slave()), original_);
}

TEST_F(RawModeTest, DestructorRestoresWhenStillActive) {
  { RawMode raw(pty_.slave()); }
  expect_same_settings(settings_of(pty_.slave()), original_);
}

TEST_F(RawModeTest, MovedFromGuardLeavesTheTerminalAlone) {
  termios raw_by_hand = original_;
  cfmakeraw(&raw_by_hand);
  {
    RawMode outer(pty_.slave());
    { RawMode inner(std::move(outer)); }
    expect_same_settings(settings_of(pty_.slave()), original_);
    // Raw settings are put back by hand while outer is still in scope. If the moved-from guard
    // restored once more at the closing brace, original_ would replace them and the last
    // comparison would fail.
    ASSERT_EQ(tcsetattr(pty_.slave(), TCSANOW, &raw_by_hand), 0);
  }
  expect_same_settings(settings_of(pty_.slave()), raw_by_hand);
}

TEST(RawModeErrorTest, NotATerminalCannotGoRaw) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  try {
    RawMode raw(fds[0]);
    ADD_FAILURE() << "no TerminalError";
  } catch (const TerminalError& error) {
    EXPECT_EQ(error.operation(), "switching raw mode on");
    EXPECT_EQ(error.error_number(), ENOTTY);
  }
  close(fds[0]);
  close(fds[1]);
}

TEST_F(RawModeTest, RestoreOnAHungUpTerminalIsAnError) {
  RawMode raw(pty_.slave());
  pty_.hang_up();
  try {
    raw.restore();
    ADD_FAILURE() << "no TerminalError";
  } catch (const TerminalError& error) {
    EXPECT_EQ(error.operation(), "switching raw mode off");
    EXPECT_EQ(error.error_number(), EIO);
  }
}

}  // namespace
}  // namespace wrenix::term
