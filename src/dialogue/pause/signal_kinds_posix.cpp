/*
 * Sorts signal numbers and si_codes by comparison alone, keeping no state, so handlers can call it
 * as well as the guard's set-up.
 */
#include "dialogue/pause/signal_kinds_posix.h"

#include "dialogue/pause/signal_posix.h"

bool ends_or_stops(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
#ifdef SIGINFO
    case SIGINFO:
#endif
#ifdef SIGTHR
    case SIGTHR:
#endif
#ifdef SIGLIBRT
    case SIGLIBRT:
#endif
      return false;
    default:
      // Whatever is not listed above counts, faults too, so guard_signals asks is_fault first.
      return sig > 0 && sig < NSIG;
  }
}

bool is_fault(int sig) {
  switch (sig) {
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGSYS:
#ifdef SIGEMT
    case SIGEMT:
#endif
      return true;
    default:
      return false;
  }
}

bool is_stop(int sig) { return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }

bool was_sent(int code) {
#ifdef SI_TKILL
  if (code == SI_TKILL) {
    return true;
  }
#endif
  // A sent signal missed here would not be sent again by restore_and_fault, and the program would
  // run on.
  return code == SI_USER || code == SI_QUEUE;
}

int background_stop(bool reader, bool (*can_stop)(int)) {
  const int first = reader ? SIGTTIN : SIGTTOU;
  const int second = reader ? SIGTTOU : SIGTTIN;
  if (can_stop(first)) {
    return first;
  }
  // With SIGTTIN ignored and SIGTTOU guarded, a reader gets SIGTTOU.
  return can_stop(second) ? second : 0;
}
