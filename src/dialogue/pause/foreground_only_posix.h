#ifndef POSL_DIALOGUE_PAUSE_FOREGROUND_ONLY_POSIX_H_
#define POSL_DIALOGUE_PAUSE_FOREGROUND_ONLY_POSIX_H_

#include <array>

#include "dialogue/pause/signal_posix.h"

// While one lives, the kernel refuses a read or a change of the terminal from the background
// with EINTR: SIGTTIN and SIGTTOU reach a handler that only notes them, whatever the caller's
// action and mask for them, which come back when it ends. A stop noted that did not refuse the
// act is sent again then. A read also lets a SIGCONT in, whose handler takes key mode again, so
// that a stop just before the read cannot leave it to meet the settings of whoever had the
// terminal meanwhile. Safe in a signal handler, also within another one's life.
class ForegroundOnly {
 public:
  // `stop` is the signal that the act meets in the background: SIGTTIN to read, SIGTTOU to change.
  explicit ForegroundOnly(int stop);
  ~ForegroundOnly();
  ForegroundOnly(const ForegroundOnly&) = delete;
  ForegroundOnly& operator=(const ForegroundOnly&) = delete;

  // True when the act that returned `result` was refused because the program is in the
  // background.
  bool refused(long result);

 private:
  int stop_;
  sig_atomic_t outer_notes_;  // those of the act that a handler interrupted to make this one
  sigset_t mask_{};
  std::array<struct sigaction, 2> actions_{};
  std::array<bool, 2> was_pending_{};
  bool refused_ = false;
};

#endif  // POSL_DIALOGUE_PAUSE_FOREGROUND_ONLY_POSIX_H_
