/*
 * Supplies monotonic time, ppoll timeouts, and the handling of signals as data on a descriptor.
 * OpenSignalFd blocks the signals, TakeSignals drains them, and SpawnUnblocked keeps the block
 * from passing to child processes.
 */
#include "platform/posix/process_support.h"

#include <spawn.h>
#include <sys/signalfd.h>

#include <csignal>
#include <ctime>

#include "forms/event_stamp.h"

extern char** environ;

namespace tb {

Nanos MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return Nanos{ts.tv_sec} * kSecond + ts.tv_nsec;
}

std::optional<Nanos> DisplayStampTime(std::uint32_t stamp, Nanos since) {
  const Nanos now = MonotonicNow();
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  const std::uint32_t clocks[] = {StampClock(now), StampClock(Nanos{real.tv_sec} * kSecond + real.tv_nsec)};
  return StampTimeOnClocks(stamp, clocks, now, since);
}

const timespec* TimeLeft(std::optional<Nanos> deadline, Nanos now, timespec& out) {
  if (!deadline) return nullptr;
  // A deadline already past gives zero, so ppoll returns at once; 2.5 s left becomes 2 s and
  // 500000000 ns.
  const Nanos left = *deadline > now ? *deadline - now : 0;
  out.tv_sec = static_cast<time_t>(left / kSecond);
  out.tv_nsec = static_cast<long>(left % kSecond);
  return &out;
}

UniqueFd OpenSignalFd() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  // Without the block, a signal would take its usual action instead of waiting on the descriptor.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return UniqueFd{};
  return UniqueFd{signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC)};
}

int SpawnUnblocked(const char* file, char* const argv[], bool search, pid_t& pid) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // The empty mask takes effect only with this flag; otherwise the child inherits the caller's.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  const int rc = search ? posix_spawnp(&pid, file, nullptr, &attr, argv, environ)
                        : posix_spawn(&pid, file, nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return rc;
}

bool TakeSignals(int fd) {
  signalfd_siginfo info{};
  // The loop ends when a read finds nothing, which relies on the descriptor being non-blocking.
  bool any = false;
  while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
  return any;
}

}  // namespace tb
