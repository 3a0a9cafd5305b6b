#include "support/system_call_faults.hpp"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace wrenix::support {
namespace {

// What the watcher and the watched thread share.
struct Watch {
  std::atomic<int> listener{-1};
  std::atomic<bool> working{false};
  std::mutex mutex;
  std::vector<long> calls;
  std::map<long, int> seen;
  std::optional<SystemCallFault> fault;
};

// A filter that hands each watched call to the listener and lets every other one through.
int install_filter(const std::vector<long>& watched) {
  std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  // A watched call jumps over the jumps after its own and the allow, to the notification.
  for (std::size_t at = 0; at < watched.size(); ++at) {
    const auto to_notify = static_cast<unsigned char>(watched.size() - at);
    filter.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(watched[at]), to_notify, 0));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  const sock_fprog program{.len = static_cast<unsigned short>(filter.size()),
                           .filter = filter.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return -1;
  }
  return static_cast<int>(
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

// Answers each watched call: the fault's fails, the rest go on as if never watched.
[[noreturn]] void answer(Watch& watch) {
  while (watch.listener.load() < 0) {
    std::this_thread::yield();
  }
  const int listener = watch.listener.load();
  for (;;) {
    seccomp_notif request{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
      continue;
    }
    seccomp_notif_resp response{};
    response.id = request.id;
    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    if (watch.working.load()) {
      const std::lock_guard lock(watch.mutex);
      const long number = request.data.nr;
      watch.calls.push_back(number);
      const int index = watch.seen[number]++;
      if (watch.fault && watch.fault->number == number && watch.fault->index == index) {
        response.flags = 0;
        response.error = -watch.fault->error;
      }
    }
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
}

}  // namespace

std::optional<std::vector<long>> watch_system_calls(const std::vector<long>& watched,
                                                    const std::optional<SystemCallFault>& fault,
                                                    const std::function<void()>& work) {
  // Left to the process's end: the filter stays, and its calls need answers until then.
  auto* watch = new Watch;
  watch->fault = fault;
  // Started before the filter, which binds only the thread that installs it and its children.
  std::thread(answer, std::ref(*watch)).detach();
  const int listener = install_filter(watched);
  if (listener < 0) {
    return std::nullopt;
  }
  watch->listener.store(listener);
  watch->working.store(true);
  work();
  watch->working.store(false);
  const std::lock_guard lock(watch->mutex);
  return watch->calls;
}

}  // namespace wrenix::support
