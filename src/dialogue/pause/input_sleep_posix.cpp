#include "dialogue/pause/input_sleep_posix.h"

#include <sys/select.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "dialogue/pause/signal_state_posix.h"

namespace {

using End = Sleep::End;

// What ppoll or pselect returned, with errno as it left it.
Sleep ended(int ready) {
  if (ready > 0) {
    return {End::kInput};
  }
  if (ready == 0) {
    return {End::kTimeout};
  }
  return errno == EINTR ? Sleep{End::kInterrupted} : Sleep{End::kFailed, errno};
}

}  // namespace

#if __has_include(<sys/signalfd.h>) && !defined(POSL_WITHOUT_SIGNALFD)
#include <poll.h>
#include <sys/signalfd.h>

#include <array>

int open_signalfd(const sigset_t& set) { return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC); }

namespace {

Sleep sleep_with_signalfd(int fd, const timespec* limit) {
  std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {signal_state.signalfd, POLLIN, 0}}};
  const int ready = ppoll(fds.data(), fds.size(), limit, &signal_state.sleeping);
  if (ready > 0 && fds[1].revents != 0) {
    return {End::kSignal};
  }
  // More descriptors than the limits now allow: EINVAL past RLIMIT_NOFILE, or ENOMEM.
  if (ready < 0 && (errno == EINVAL || errno == ENOMEM)) {
    return {End::kNoRoom};
  }
  return ended(ready);
}

}  // namespace
#else
int open_signalfd(const sigset_t& /*set*/) { return -1; }

namespace {

Sleep sleep_with_signalfd(int /*fd*/, const timespec* /*limit*/) { return {End::kNoRoom}; }

}  // namespace
#endif

Sleep sleep_for_input(int fd, std::optional<std::chrono::nanoseconds> limit) {
  timespec until{};
  if (limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*limit);
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>((*limit - seconds).count());
  }
  const timespec* const left = limit ? &until : nullptr;
  if (signal_state.signalfd >= 0) {
    return sleep_with_signalfd(fd, left);
  }
  // Only the terminal is watched here, and it must fit an fd_set.
  if (fd < 0 || fd >= FD_SETSIZE) {
    return {End::kFailed, EBADF};
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  const int ready = pselect(fd + 1, &readable, nullptr, nullptr, left, &signal_state.sleeping);
  return ended(ready);
}
