#include "term/event_reader.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "support/pty.hpp"
#include "term/key_event_printer.hpp"
#include "term/terminal_error.hpp"

namespace wrenix::term {
namespace {

using enum KeyCode;
using enum Modifier;

// A short write fails the test too, but ASSERT leaves only this helper: the caller goes on.
void write_all(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A pipe stands in for the terminal where the test needs bytes to be readable the moment
// they are written.
class EventReaderPipeTest : public ::testing::Test {
 protected:
  EventReaderPipeTest() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
  ~EventReaderPipeTest() override {
    close(read_fd_);
    // A test that closes this end itself sets it to -1; closing the same number twice could hit a
    // descriptor opened since.
    if (write_fd_ >= 0) {
      close(write_fd_);
    }
  }

  int read_fd_ = -1;
  int write_fd_ = -1;
};

// A real pseudo-terminal in raw mode; the test types on the master side.
class EventReaderPtyTest : public ::testing::Test {
 protected:
  EventReaderPtyTest() { pty_.make_raw(); }

  support::Pty pty_;
};

TEST_F(EventReaderPtyTest, KeysComeOneAtATimeInOrder) {
  EventReader reader(pty_.slave());
  pty_.type("a\x1b[1;5A\x18\x03");
  EXPECT_EQ(reader.next_event(), Event{character(U'a')});
  EXPECT_EQ(reader.next_event(), Event{key(Up, Control)});
  EXPECT_EQ(reader.next_event(), Event{character(U'x', Control)});
  EXPECT_EQ(reader.next_event(), Event{character(U'c', Control)});  // Ctrl+C is a key
}

TEST_F(EventReaderPipeTest, SequenceSplitAcrossTwoWritesIsOneKey) {
  EventReader reader(read_fd_);
  write_all(write_fd_, "\x1b[1;");
  raise(SIGWINCH);  // so that next_event returns after taking in the first part
  EXPECT_EQ(reader.next_event(), Event{ResizeEvent{}});
  write_all(write_fd_, "5A");
  EXPECT_EQ(reader.next_event(), Event{key(Up, Control)});
}

TEST_F(EventReaderPtyTest, LoneEscIsEscOnceTheWaitIsOver) {
  EventReader reader(pty_.slave());
  pty_.type("\x1b");
  EXPECT_EQ(reader.next_event(), Event{key(Esc)});
  pty_.type("x");
  EXPECT_EQ(reader.next_event(), Event{character(U'x')});
}

// A read cut inside a sequence, the sequence's rest read only after the editor worked through
// the keys before it, past the wait: forced first, the ESC would be an Esc and end the run.
TEST_F(EventReaderPipeTest, BytesWaitingSinceBeforeTheDeadlineCompleteTheHeldSequence) {
  EventReader reader(read_fd_);
  constexpr std::size_t read_size = 4096;
  // With reads of 4096 bytes, 4095 letters and the ESC fill the first one, and "[A" stays in the
  // pipe.
  write_all(write_fd_, std::string(read_size - 1, 'a') + "\x1b[A");
  EXPECT_EQ(reader.next_event(), Event{character(U'a')});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // One letter is already taken, so 4094 remain before the arrow key.
  for (std::size_t i = 1; i < read_size - 1; ++i) {
    ASSERT_EQ(reader.next_event(), Event{character(U'a')});
  }
  EXPECT_EQ(reader.next_event(), Event{key(Up)});
}

TEST_F(EventReaderPipeTest, ResizeBurstIsOneEventAndNeverBlocksTheHandler) {
  EventReader reader(read_fd_);
  // More signals than the self-pipe holds: the handler must neither block nor leak errno.
  constexpr int burst = 100'000;
  // A write to a full non-blocking pipe sets errno to EAGAIN; finding EDOM afterwards shows that
  // the handler restored it.
  errno = EDOM;
  for (int i = 0; i < burst; ++i) {
    raise(SIGWINCH);
  }
  EXPECT_EQ(errno, EDOM);
  write_all(write_fd_, "a");
  // A second resize left over from the burst would come before the letter and fail the next check.
  EXPECT_EQ(reader.next_event(), Event{ResizeEvent{}});
  EXPECT_EQ(reader.next_event(), Event{character(U'a')});
}

TEST_F(EventReaderPipeTest, ASignalComesBeforeTheKeysAlreadyRead) {
  EventReader reader(read_fd_);
  write_all(write_fd_, "ab");
  EXPECT_EQ(reader.next_event(), Event{character(U'a')});
  // The reader must have a handler in place by now, as SIGTERM's default action would end the test
  // process.
  raise(SIGTERM);
  raise(SIGTSTP);
  EXPECT_EQ(reader.next_event(), Event{SignalEvent{SIGTERM}});
  EXPECT_EQ(reader.next_event(), Event{SignalEvent{SIGTSTP}});
  EXPECT_EQ(reader.next_event(), Event{character(U'b')});
}

// The signals blocked now, as the kernel has them (the C library's own call leaves 32 and 33
// out), one bit per signal.
std::uint64_t blocked_signals() {
  std::uint64_t mask = 0;
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, nullptr, &mask, sizeof mask);
  return mask;
}

bool blocked(std::uint64_t mask, int signal) {
  return (mask >> (signal - 1) & 1U) != 0;
}

// From the first ending signal on, the others and SIGPIPE wait, so that a flood of them cannot
// keep the process in its handler; signals 32 and 33 wait for as long as the watch lives. A
// watch gone without the run ending leaves the mask as it found it.
TEST_F(EventReaderPipeTest, AnEndingSignalHoldsTheOthersUntilTheWatchIsGone) {
  const int held[] = {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGRTMAX, SIGPIPE};
  {
    EventReader reader(read_fd_);
    EXPECT_TRUE(blocked(blocked_signals(), 32) && blocked(blocked_signals(), 33));
    EXPECT_FALSE(blocked(blocked_signals(), SIGTERM));
    raise(SIGUSR1);
    EXPECT_EQ(reader.next_event(), Event{SignalEvent{SIGUSR1}});
    const std::uint64_t during = blocked_signals();
    for (const int signal : held) {
      SCOPED_TRACE(signal);
      EXPECT_TRUE(blocked(during, signal));
    }
    EXPECT_FALSE(blocked(during, SIGWINCH));
    EXPECT_FALSE(blocked(during, SIGTSTP));
  }
  const std::uint64_t after = blocked_signals();
  for (const int signal : held) {
    SCOPED_TRACE(signal);
    EXPECT_FALSE(blocked(after, signal));
  }
  EXPECT_FALSE(blocked(after, 32) || blocked(after, 33));
}

TEST_F(EventReaderPipeTest, AnOverLongSequenceInOneWriteTypesNothing) {
  EventReader reader(read_fd_);
  // The A is the sequence's final byte, so it has to vanish together with the 4200 digits, leaving
  // z as the first key.
  write_all(write_fd_, "\x1b[" + std::string(4200, '1') + "Az");
  EXPECT_EQ(reader.next_event(), Event{character(U'z')});
}

TEST_F(EventReaderPipeTest, AStringWhoseEndNeverComesStopsBeingDroppedAfterTheWait) {
  EventReader reader(read_fd_);
  write_all(write_fd_, "\x1b]11;rgb:0000/00");
  // Were the string still being dropped, the x would go with it and the BEL end it. A string
  // waits for its rest for a second: a slow link may take that long.
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    write_all(write_fd_, "x\x07y");
  });
  EXPECT_EQ(reader.next_event(), Event{character(U'x')});
  typist.join();
}

// A process may be started with a signal ignored, as nohup does with SIGHUP, and the reader must
// not undo that.
TEST_F(EventReaderPipeTest, ASignalIgnoredAtStartStaysIgnored) {
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGHUP, &ignoring, &before);
  {
    EventReader reader(read_fd_);
    struct sigaction during {};
    sigaction(SIGHUP, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
  }
  sigaction(SIGHUP, &before, nullptr);
}

TEST_F(EventReaderPipeTest, PreviousSignalActionIsBackAfterwards) {
  struct sigaction mine {};
  mine.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGWINCH, &mine, &before);
  { EventReader reader(read_fd_); }
  struct sigaction after {};
  // One call does two things: it restores the action from before the test and reports in `after`
  // what the reader left behind.
  sigaction(SIGWINCH, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// Empty, yet not the same as SIG_IGN: only a signal with a handler interrupts a blocked poll().
void ignore_signal(int) {}

TEST_F(EventReaderPipeTest, InterruptedWaitIsRetried) {
  struct sigaction interrupting {};
  interrupting.sa_handler = ignore_signal;  // no SA_RESTART: poll() fails with EINTR
  struct sigaction previous {};
  sigaction(SIGURG, &interrupting, &previous);

  EventReader reader(read_fd_);
  // The signal is aimed at this thread; one sent to the process could be delivered to the
  // interrupter instead.
  const pthread_t waiting = pthread_self();
  {
    // The jthread joins at the end of the block, so no SIGURG is sent after the previous action is
    // back.
    std::jthread interrupter([&] {
      for (int i = 0; i < 20; ++i) {
        pthread_kill(waiting, SIGURG);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      write_all(write_fd_, "x");
    });
    EXPECT_EQ(reader.next_event(), Event{character(U'x')});
  }
  sigaction(SIGURG, &previous, nullptr);
}

// A closed pseudo-terminal and an ended pipe must look alike to the caller. End of file on a pipe
// sets no errno, so there the EIO has to come from the reader itself.
void expect_gone(EventReader& reader) {
  try {
    reader.next_event();
    ADD_FAILURE() << "no TerminalError";
  } catch (const TerminalError& error) {
    EXPECT_EQ(error.operation(), "reading the terminal");
    EXPECT_EQ(error.error_number(), EIO);
  }
}

TEST_F(EventReaderPtyTest, ClosedMasterIsAnErrorNotASpin) {
  EventReader reader(pty_.slave());
  pty_.hang_up();
  expect_gone(reader);
}

TEST_F(EventReaderPipeTest, EndOfInputIsAnError) {
  EventReader reader(read_fd_);
  write_all(write_fd_, "a");
  // The letter is still in the pipe after the close and has to be delivered before the error is.
  close(write_fd_);
  write_fd_ = -1;
  EXPECT_EQ(reader.next_event(), Event{character(U'a')});
  expect_gone(reader);
}

}  // namespace
}  // namespace wrenix::term
