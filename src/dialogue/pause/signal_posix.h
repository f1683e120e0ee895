#ifndef POSL_DIALOGUE_PAUSE_SIGNAL_POSIX_H_
#define POSL_DIALOGUE_PAUSE_SIGNAL_POSIX_H_

// The signals as POSIX declares them, for every file of the wait: sigaction, sigprocmask,
// sigpending, kill, sigset_t, sig_atomic_t and the signal numbers. They are <signal.h>'s, which
// <csignal> need not include, so it is the one header here, whichever a linter would prefer.
#include <signal.h>  // IWYU pragma: export NOLINT(modernize-deprecated-headers)

#endif  // POSL_DIALOGUE_PAUSE_SIGNAL_POSIX_H_
