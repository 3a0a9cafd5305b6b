/*
 * Forks processes for tests that need another user, a file-size limit or failing system calls,
 * none of which the test runner could take on and then shed. set_up applies the settings in the
 * child before its work starts. run_in_child collects the work's text through a pipe and waits for
 * the child, while the two classes keep a pid and kill and reap the process in their destructors.
 * Children finish with _exit, so the runner's exit handlers and buffered output are not run a
 * second time.
 */
#include "support/child_process.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace wrenix::support {
namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t no_group = 65534;

// Exit statuses of a child, all nonzero because 0 means success. run_in_child shows them as
// numbers, such as "failed: 3" when the work threw.
enum ChildFailure { SetupFailed = 2, WorkThrew = 3, ReplyLost = 4 };

template <std::size_t size>
bool install(sock_filter (&filter)[size]) {
  // The kernel copies the program, so the caller's local array may go afterwards. A filter cannot
  // be taken off again, and without root it is accepted only once no-new-privileges is set.
  const sock_fprog program{.len = size, .filter = filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A match on the call number falls through to ENOSYS; any other number skips one instruction and
// is allowed.
bool deny_openat2() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install(filter);
}

bool set_up(const ChildSettings& settings) {
  // As in the editor's run (the signal table ignores it), a write beyond the file-size limit
  // fails with EFBIG instead of killing the child.
  ::signal(SIGXFSZ, SIG_IGN);
  if (settings.without_openat2 && !deny_openat2()) {
    return false;
  }
  if (settings.file_size_limit) {
    const rlimit limit{.rlim_cur = *settings.file_size_limit,
                       .rlim_max = *settings.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return false;
    }
  }
  // The user changes come last and return at once, so a new setting belongs above them. as_user
  // wins over unprivileged, and without root both are passed over and the child keeps the runner's
  // user.
  if (settings.as_user && ::geteuid() == 0) {
    const passwd* user = ::getpwuid(*settings.as_user);
    return user != nullptr && ::setgroups(0, nullptr) == 0 && ::setgid(user->pw_gid) == 0 &&
           ::setuid(user->pw_uid) == 0;
  }
  if (settings.unprivileged && ::geteuid() == 0) {
    // The group first: without root no group could be given up any more.
    return ::setgroups(0, nullptr) == 0 && ::setgid(no_group) == 0 && ::setuid(nobody) == 0;
  }
  return true;
}

[[noreturn]] void run_child(const ChildSettings& settings, const std::function<std::string()>& work,
                            int reply_fd) {
  if (!set_up(settings)) {
    ::_exit(SetupFailed);
  }
  std::string reply;
  try {
    reply = work();
  } catch (...) {
    ::_exit(WorkThrew);
  }
  // One write carries the whole reply, and a short one counts as lost. The exit then closes the
  // pipe, which ends the parent's reading.
  const bool sent =
      ::write(reply_fd, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
  ::_exit(sent ? 0 : ReplyLost);
}

// What is nobody's already is left alone: a change of owner, even to the same one, is a
// change a save would see.
void give_to_nobody(const std::string& path) {
  struct stat status {};
  // lstat and lchown act on a symbolic link itself, not on its target.
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  if (status.st_uid != nobody || status.st_gid != no_group) {
    EXPECT_EQ(::lchown(path.c_str(), nobody, no_group), 0) << path;
  }
}

}  // namespace

// The third argument of write is its byte count. With size 4096, a write of 4096 bytes gets EIO
// and one of 4095 goes through; other calls jump straight to the last instruction.
bool fail_writes_of(std::uint32_t size) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, size, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install(filter);
}

// Both processes run this body: the child sees pid_ 0 and the parent the child's pid. After a
// failed fork pid_ is -1 and started() is false.
BackgroundChild::BackgroundChild(const ChildSettings& settings, const std::function<void()>& work)
    : pid_(::fork()) {
  if (pid_ == 0) {
    if (!set_up(settings)) {
      ::_exit(SetupFailed);
    }
    work();
    ::_exit(0);
  }
}

BackgroundChild::~BackgroundChild() {
  // The check matters: kill with -1 would signal every process the user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string run_in_child(const ChildSettings& settings, const std::function<std::string()>& work) {
  int channel[2];
  if (::pipe(channel) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    run_child(settings, work, channel[1]);
  }
  ::close(channel[1]);
  std::string reply;
  char buffer[4096];
  // Read to the end before waiting: a child whose reply overfills the pipe blocks until someone
  // reads, and waiting first would hang both. The end comes only because the parent has closed its
  // own writing end.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "the child could not be started";
    return {};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child " << (WIFSIGNALED(status) ? "was killed by signal " : "failed: ")
                  << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    return {};
  }
  return reply;
}

// The child does one full step before it sends its byte, and the constructor waits for that byte.
// If the child dies first, the read returns 0 and the test fails instead of hanging.
Attacker::Attacker(const std::function<void()>& step) {
  int started[2];
  if (::pipe(started) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!set_up({.unprivileged = true})) {
      ::_exit(SetupFailed);
    }
    step();
    [[maybe_unused]] const ssize_t sent = ::write(started[1], "s", 1);
    for (;;) {
      step();
    }
  }
  ::close(started[1]);
  // What is done before the attacker runs would prove nothing.
  char byte = 0;
  EXPECT_EQ(::read(started[0], &byte, 1), 1) << "the attacker did not start";
  ::close(started[0]);
}

Attacker::~Attacker() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<uid_t> hostile_user() {
  constexpr const char* name = "wrenix-hostile";
  if (::geteuid() != 0) {
    return std::nullopt;
  }
  // Looked up first, so an account made by an earlier run is used again; nothing here removes it.
  if (const passwd* user = ::getpwnam(name); user != nullptr) {
    return user->pw_uid;
  }
  const std::string command = std::string("useradd --system --user-group --no-create-home ") +
                              "--shell /usr/sbin/nologin " + name + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    return std::nullopt;
  }
  const passwd* user = ::getpwnam(name);
  return user != nullptr ? std::optional<uid_t>(user->pw_uid) : std::nullopt;
}

void hand_to_nobody(const std::string& path) {
  if (::geteuid() != 0) {
    return;
  }
  give_to_nobody(path);
  // Judged without following links, so a link to a folder is handed over alone and the folder's
  // contents keep their owner.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
    return;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    give_to_nobody(entry.path());
  }
}

}  // namespace wrenix::support
