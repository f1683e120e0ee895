#ifndef POSL_DIALOGUE_PAUSE_SIGNAL_POSIX_H_
#define POSL_DIALOGUE_PAUSE_SIGNAL_POSIX_H_

// The signals as POSIX declares them, for every file of the wait: sigaction, sigprocmask,
// sigpending, kill, sigset_t, sig_atomic_t and the signal numbers. They are <signal.h>'s, which
// <csignal> need not include, so it is the one header here, whichever a linter would prefer.
#include <signal.h>  // IWYU pragma: export NOLINT(modernize-deprecated-headers)
#include <unistd.h>

#include <cstdlib>

// The calls below fail only for a `how`, a signal number or an address that is not valid, which
// the wait never passes: a failure is a fault of the program's own, and ends it as a fault does,
// the terminal restored first. Safe in a signal handler.

inline void set_signal_mask(int how, const sigset_t& set, sigset_t* old = nullptr) {
  if (sigprocmask(how, &set, old) != 0) {
    std::abort();
  }
}

inline void set_action(int sig, const struct sigaction& action, struct sigaction* old = nullptr) {
  if (sigaction(sig, &action, old) != 0) {
    std::abort();
  }
}

inline sigset_t pending_signals() {
  sigset_t pending;
  if (sigpending(&pending) != 0) {
    std::abort();
  }
  return pending;
}

inline bool is_pending(int sig) {
  const sigset_t pending = pending_signals();
  return sigismember(&pending, sig) == 1;
}

inline void send_to_self(int sig) {
  if (kill(getpid(), sig) != 0) {
    std::abort();
  }
}

#endif  // POSL_DIALOGUE_PAUSE_SIGNAL_POSIX_H_
