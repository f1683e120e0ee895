// The unit tests' waits for a state of another process: each ends when the state comes, when it
// can no longer come, or when a loaded machine has had more than enough time.
#ifndef POSL_TESTS_UNIT_WAITING_H_
#define POSL_TESTS_UNIT_WAITING_H_

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace waiting {

// What the tests wait for takes a millisecond; this is many thousand times that.
constexpr std::chrono::seconds kPatience{30};

// Looks at `holds` until it is true (true) or `kPatience` has passed (false).
template <typename Check>
bool until(Check holds) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether `child` has exited, without reaping it.
inline bool has_exited(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid == child;
}

// The status with which `child` exits, or stops when `options` has WUNTRACED; none when it does
// neither in time, and it is then killed and reaped.
inline std::optional<int> status_of(pid_t child, int options = 0) {
  int status = 0;
  pid_t waited = 0;
  if (until([&] { return (waited = waitpid(child, &status, options | WNOHANG)) != 0; })) {
    return waited == child ? std::optional<int>(status) : std::nullopt;
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return std::nullopt;
}

}  // namespace waiting

#endif  // POSL_TESTS_UNIT_WAITING_H_
