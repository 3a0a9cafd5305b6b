#include "term/bounded_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace wrenix::term {
namespace {

constexpr std::string_view message = "Unsaved edits were written to doc.txt.save\n";

// Standard error led to `fd` for as long as this lives.
class StandardErrorTo {
 public:
  explicit StandardErrorTo(int fd) : saved_(::dup(STDERR_FILENO)) { ::dup2(fd, STDERR_FILENO); }
  ~StandardErrorTo() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StandardErrorTo(const StandardErrorTo&) = delete;
  StandardErrorTo& operator=(const StandardErrorTo&) = delete;

 private:
  int saved_;
};

// Whatever standard error leads to, the message is written whole where there is room, the
// call returns where there is none, and the open file the shell shares keeps its flags and
// its place.
TEST(WriteToStandardError, NeverWaitsForeverAndLeavesTheSharedFileAsItWas) {
  struct Case {
    std::string_view name;
    bool pipe;
    bool full;  // nobody reads it, and it has no room left
  };
  const Case cases[] = {
      {"a pipe with room", true, false},
      {"a full pipe nobody reads", true, true},
      {"a file written to before", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir dir;
    std::array<int, 2> pipe_fds{-1, -1};
    if (c.pipe) {
      ASSERT_EQ(::pipe(pipe_fds.data()), 0);
    } else {
      pipe_fds[1] = ::open((dir / "errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_EQ(::write(pipe_fds[1], "before\n", 7), 7);
    }
    if (c.full) {
      ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
      const std::string block(4096, 'f');
      while (::write(pipe_fds[1], block.data(), block.size()) > 0) {
      }
      ::fcntl(pipe_fds[1], F_SETFL, 0);  // blocking, as a shell hands it on
    }
    const int flags_before = ::fcntl(pipe_fds[1], F_GETFL);
    {
      const StandardErrorTo redirected(pipe_fds[1]);
      write_to_standard_error(message);
    }
    EXPECT_EQ(::fcntl(pipe_fds[1], F_GETFL), flags_before);
    if (c.pipe && !c.full) {
      std::array<char, 256> got{};
      const ssize_t count = ::read(pipe_fds[0], got.data(), got.size());
      EXPECT_EQ(std::string_view(got.data(), count > 0 ? count : 0), message);
    }
    if (!c.pipe) {
      EXPECT_EQ(support::read_bytes(dir / "errors"), "before\n" + std::string(message));
    }
    for (const int fd : pipe_fds) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
}

}  // namespace
}  // namespace wrenix::term
