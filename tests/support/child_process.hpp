#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace wrenix::support {

// How a forked child runs. Unprivileged: as the user "nobody" when the tests run as root,
// since root passes every permission check and a failure that rests on permissions could
// not happen. A file-size limit stays with the child; the test runner never has it. SIGXFSZ is
// ignored in the child, as in the editor's run. Without
// openat2: the call fails with ENOSYS, as on kernels before 5.6.
struct ChildSettings {
  bool unprivileged = false;
  // Runs as this account (see hostile_user) instead, when the tests run as root.
  std::optional<uid_t> as_user;
  std::optional<rlim_t> file_size_limit;
  bool without_openat2 = false;
};

// Runs `work` in a forked child set up so and returns the text it returned. A child that
// could not be set up, threw or died is a test failure, and the text is then empty.
std::string run_in_child(const ChildSettings& settings, const std::function<std::string()>& work);

// Another user running `step` over and over, from before the constructor returns until the
// value goes: "nobody" when the tests run as root, as an unprivileged child is.
class Attacker {
 public:
  explicit Attacker(const std::function<void()>& step);
  ~Attacker();
  Attacker(const Attacker&) = delete;
  Attacker& operator=(const Attacker&) = delete;

 private:
  pid_t pid_ = -1;
};

// A forked child set up so, running `work` in the background until it returns; killed, if
// it has not ended, when the value goes.
class BackgroundChild {
 public:
  BackgroundChild(const ChildSettings& settings, const std::function<void()>& work);
  ~BackgroundChild();
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_;
};

// Makes every write of exactly `size` bytes fail with EIO in this process from now on, as a
// failing disk would; writes of any other size go through. False when no filter can be had.
bool fail_writes_of(std::uint32_t size);

// The uid of a real unprivileged account of the tests' own, made with useradd where it is
// missing; none when the tests do not run as root or it cannot be made.
std::optional<uid_t> hostile_user();

// Gives `path` and everything under it to "nobody" when the tests run as root, so that an
// unprivileged child meets the permission bits of the owner.
void hand_to_nobody(const std::string& path);

}  // namespace wrenix::support
