#ifndef POSL_DIALOGUE_PAUSE_FOREGROUND_ONLY_POSIX_H_
#define POSL_DIALOGUE_PAUSE_FOREGROUND_ONLY_POSIX_H_

// POSIX declares sigset_t and struct sigaction in <signal.h>, which <csignal> need not take in.
#include <signal.h>  // NOLINT(modernize-deprecated-headers)

#include <array>

// While one lives, the kernel refuses a read or a change of the terminal from the background
// with EINTR, rather than letting it through: SIGTTIN and SIGTTOU reach a handler that only notes
// them, unless the program was started with them ignored or blocked, or one is pending already.
// A stop that comes meanwhile from elsewhere is sent again, once the act is done. Safe in a
// signal handler.
class ForegroundOnly {
 public:
  ForegroundOnly();
  ~ForegroundOnly();
  ForegroundOnly(const ForegroundOnly&) = delete;
  ForegroundOnly& operator=(const ForegroundOnly&) = delete;

  // True when the act that returned `result` was refused because the program is in the
  // background; the stop that refused it is then not sent again.
  bool refused(int result);

 private:
  sigset_t mask_{};
  std::array<struct sigaction, 2> actions_{};
  std::array<bool, 2> let_through_{};
  bool refused_ = false;
};

#endif  // POSL_DIALOGUE_PAUSE_FOREGROUND_ONLY_POSIX_H_
