#include "dialogue/pause/input_sleep_posix.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "dialogue/pause/signal_state_posix.h"

namespace {

// What a sleep on the terminal and the signalfd gave.
struct Woken {
  int ready;       // as ppoll returns it: EINVAL or ENOMEM when two descriptors are too many
  bool signalled;  // the signalfd is readable
};

}  // namespace

#if __has_include(<sys/signalfd.h>) && !defined(POSL_WITHOUT_SIGNALFD)
#include <poll.h>
#include <sys/signalfd.h>

#include <array>

int open_signalfd(const sigset_t& set) { return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC); }

namespace {

Woken sleep_with_signalfd(int fd, const timespec* limit) {
  std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {signal_state.signalfd, POLLIN, 0}}};
  const int ready = ppoll(fds.data(), fds.size(), limit, &signal_state.sleeping);
  return {ready, ready > 0 && fds[1].revents != 0};
}

}  // namespace
#else
int open_signalfd(const sigset_t& /*set*/) { return -1; }

namespace {

Woken sleep_with_signalfd(int /*fd*/, const timespec* /*limit*/) {
  errno = EINVAL;
  return {-1, false};
}

}  // namespace
#endif

namespace {

SleepEnd sleep_ended(int ready) {
  if (ready < 0) {
    return errno == EINTR ? SleepEnd::kInterrupted : SleepEnd::kError;
  }
  return ready == 0 ? SleepEnd::kTimeout : SleepEnd::kInput;
}

}  // namespace

SleepEnd sleep_for_input(int fd, std::optional<std::chrono::nanoseconds> limit) {
  timespec until{};
  if (limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*limit);
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>((*limit - seconds).count());
  }
  const timespec* const left = limit ? &until : nullptr;
  if (signal_state.signalfd >= 0) {
    const Woken woken = sleep_with_signalfd(fd, left);
    if (woken.signalled) {
      return SleepEnd::kSignal;
    }
    if (woken.ready >= 0 || (errno != EINVAL && errno != ENOMEM)) {
      return sleep_ended(woken.ready);
    }
    // Two descriptors are more than the limits now allow: on as where there is no signalfd.
    close(signal_state.signalfd);
    signal_state.signalfd = -1;
    signal_state.sleeping = signal_state.before;
  }
  // Only the terminal is watched here, and it must fit an fd_set.
  if (fd < 0 || fd >= FD_SETSIZE) {
    return SleepEnd::kError;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  return sleep_ended(pselect(fd + 1, &readable, nullptr, nullptr, left, &signal_state.sleeping));
}
