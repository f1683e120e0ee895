// POSIX declares the signal functions in <signal.h>, which <csignal> need not take in.
#include <signal.h>  // NOLINT(modernize-deprecated-headers)
#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

#if __has_include(<sys/signalfd.h>) && !defined(POSL_WITHOUT_SIGNALFD)
#include <poll.h>
#include <sys/signalfd.h>
#define POSL_USE_SIGNALFD 1
#endif

#include "dialogue/pause/key_mode_posix.h"
#include "dialogue/pause/signal_guard_posix.h"
#include "dialogue/pause/signal_kinds_posix.h"

namespace {

// The signals taken over, and what to put back; the handlers read it, so it lives here.
struct Guard {
  bool taken = false;
  sigset_t guarded;   // the signals that end or stop the program, which the guard's handler has
  sigset_t before;    // the mask to put back
  sigset_t held;      // the mask while the wait holds the signals
  sigset_t sleeping;  // the mask while the wait sleeps
  std::array<struct sigaction, NSIG> previous{};  // the actions to put back
  std::array<bool, NSIG> changed{};               // which signals have an action of the guard's
  int pending = -1;  // a signalfd: readable while a held signal is pending
};
Guard guard;

// Handlers touch these: the SIGCONTs so far, and whether the wait holds the signals.
volatile std::sig_atomic_t continues_counted = 0;
volatile std::sig_atomic_t holding = 0;

extern "C" void count_continue(int /*sig*/) {
  continues_counted = continues_counted + 1;
  // Between pauses nothing else would take key mode again before the next one.
  if (holding == 0 && in_key_mode()) {
    resume_key_mode();
  }
}

sigset_t set_of(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  return set;
}

// Lets `sig`, blocked here, act as it would have if it is pending: returns at once when it is
// not, and after a stop once the program is continued; the guard's action is then back.
void act_as_before(int sig) {
  struct sigaction own {};
  sigaction(sig, &guard.previous[sig], &own);
  const sigset_t one = set_of(sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  sigprocmask(SIG_BLOCK, &one, nullptr);
  sigaction(sig, &own, nullptr);
}

// The guard's handler of a signal that ends or stops the program.
extern "C" void give_back_and_act(int sig) {
  const int saved_errno = errno;
  // A SIGCONT that came after this stop has cancelled it; it waits here, blocked, and then acts.
  if (!is_stop(sig) || !is_pending(SIGCONT)) {
    // Sent again at once, it waits in the kernel, where a SIGCONT from now on cancels a stop as
    // it would have cancelled the first.
    kill(getpid(), sig);
    restore_settings();
    act_as_before(sig);
    resume_key_mode();
  }
  errno = saved_errno;
}

// Gives the terminal back at once, then lets the fault act: a real one strikes again when the
// handler returns, a sent one is sent again. The action is the default one by then.
// cppcheck-suppress constParameterCallback ; the signature is the one sigaction calls
extern "C" void give_back_and_fall(int sig, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  restore_settings();
  if (was_sent(info->si_code)) {
    static_cast<void>(std::raise(sig));
  }
  errno = saved_errno;
}

struct sigaction handled_by(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // The other signals wait until this one has acted, as the kernel delivers them one by one. A
  // SIGCONT waits too, where a stop's handler can see it.
  sigfillset(&action.sa_mask);
  // A write that a handler interrupts goes on: stdio would take EINTR for lost output.
  action.sa_flags = SA_RESTART;
  return action;
}

// The action of `sig` becomes `action`, unless the program was started with it ignored or
// blocked, or the system keeps it for itself; true when it changed.
bool take_over(int sig, const struct sigaction& action) {
  guard.changed[sig] =
      sigaction(sig, nullptr, &guard.previous[sig]) == 0 && sigismember(&guard.before, sig) != 1 &&
      guard.previous[sig].sa_handler != SIG_IGN && sigaction(sig, &action, nullptr) == 0;
  return guard.changed[sig];
}

void take_signals_over() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &guard.before);
  const struct sigaction own = handled_by(give_back_and_act);
  const struct sigaction on_continue = handled_by(count_continue);
  struct sigaction on_fault {};
  on_fault.sa_sigaction = give_back_and_fall;
  sigemptyset(&on_fault.sa_mask);
  on_fault.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&guard.guarded);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGCONT) {
      take_over(sig, on_continue);
    } else if (is_fault(sig)) {
      take_over(sig, on_fault);
    } else if (ends_or_stops(sig) && take_over(sig, own)) {
      sigaddset(&guard.guarded, sig);
    }
  }
  guard.held = guard.before;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&guard.guarded, sig) == 1) {
      sigaddset(&guard.held, sig);
    }
  }
#ifdef POSL_USE_SIGNALFD
  guard.pending = signalfd(-1, &guard.guarded, SFD_NONBLOCK | SFD_CLOEXEC);
#endif
  // With a signalfd they stay blocked while the wait sleeps: the kernel keeps them, in order,
  // and the descriptor wakes the wait.
  guard.sleeping = guard.pending >= 0 ? guard.held : guard.before;
  guard.taken = true;
}

// The lowest-numbered pending signal of `set`, which the kernel delivers first; 0 when none is.
int first_pending(const sigset_t& set) {
  sigset_t pending;
  sigpending(&pending);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&set, sig) == 1 && sigismember(&pending, sig) == 1) {
      return sig;
    }
  }
  return 0;
}

// What a sleep that returned `ready` ended with, a held signal aside.
SleepEnd sleep_ended(int ready) {
  if (ready < 0) {
    return errno == EINTR ? SleepEnd::kInterrupted : SleepEnd::kError;
  }
  return ready == 0 ? SleepEnd::kTimeout : SleepEnd::kInput;
}

}  // namespace

void hold_signals() {
  if (!guard.taken) {
    take_signals_over();
  }
  holding = 1;
  sigprocmask(SIG_SETMASK, &guard.held, nullptr);
}

void unhold_signals() {
  holding = 0;
  sigprocmask(SIG_SETMASK, &guard.before, nullptr);
}

SleepEnd sleep_for_input(int fd, const timespec* limit) {
#ifdef POSL_USE_SIGNALFD
  if (guard.pending >= 0) {
    std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {guard.pending, POLLIN, 0}}};
    const int ready = ppoll(fds.data(), fds.size(), limit, &guard.sleeping);
    if (ready > 0 && fds[1].revents != 0) {
      return SleepEnd::kSignal;
    }
    if (ready >= 0 || (errno != EINVAL && errno != ENOMEM)) {
      return sleep_ended(ready);
    }
    // Two descriptors are more than the limits now allow: from here on the handlers act on the
    // signals while the wait sleeps, as where there is no signalfd.
    close(guard.pending);
    guard.pending = -1;
    guard.sleeping = guard.before;
  }
#endif
  // Only the terminal's own descriptor is watched here, and it must fit an fd_set.
  if (fd < 0 || fd >= FD_SETSIZE) {
    return SleepEnd::kError;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  return sleep_ended(pselect(fd + 1, &readable, nullptr, nullptr, limit, &guard.sleeping));
}

bool stop_as_job(int sig) {
  if (!is_guarded(sig)) {
    return false;
  }
  kill(getpid(), sig);
  act_as_before(sig);
  return true;
}

void release_signals() {
  sigset_t still = guard.guarded;
  for (int sig = first_pending(still); sig != 0; sig = first_pending(still)) {
    sigdelset(&still, sig);
    act_as_before(sig);
  }
}

unsigned continue_count() { return static_cast<unsigned>(continues_counted); }

bool is_pending(int sig) {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, sig) == 1;
}

bool is_guarded(int sig) { return guard.taken && guard.changed[sig]; }

void unguard_signals() {
  if (!guard.taken) {
    return;
  }
  hold_signals();
  if (guard.pending >= 0) {
    close(guard.pending);
    guard.pending = -1;
  }
  release_signals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (guard.changed[sig]) {
      sigaction(sig, &guard.previous[sig], nullptr);
    }
  }
  guard.taken = false;
  sigprocmask(SIG_SETMASK, &guard.before, nullptr);
}
