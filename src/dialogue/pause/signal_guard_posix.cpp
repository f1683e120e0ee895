#include "dialogue/pause/signal_guard_posix.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "dialogue/pause/input_sleep_posix.h"
#include "dialogue/pause/signal_kinds_posix.h"
#include "dialogue/pause/signal_posix.h"
#include "dialogue/pause/signal_state_posix.h"
#include "dialogue/pause/terminal_posix.h"

namespace {

bool is_pending(int sig) {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, sig) == 1;
}

bool is_guarded(int sig) { return signal_state.taken && signal_state.changed[sig]; }

extern "C" void count_continue(int /*sig*/) {
  signal_state.continues = signal_state.continues + 1;
  // Between pauses nothing else would take key mode again before the next one.
  if (signal_state.holding == 0 && signal_state.terminal->in_key_mode()) {
    signal_state.terminal->resume_key_mode();
  }
}

sigset_t set_of(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  return set;
}

// Blocked here, `sig` acts as it would have if it is pending; the guard's action is then back.
void act_as_before(int sig) {
  struct sigaction own {};
  sigaction(sig, &signal_state.previous[sig], &own);
  const sigset_t one = set_of(sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  sigprocmask(SIG_BLOCK, &one, nullptr);
  sigaction(sig, &own, nullptr);
}

extern "C" void give_back_and_act(int sig) {
  const int saved_errno = errno;
  // A SIGCONT that came after this stop has cancelled it; it waits here, blocked, and then acts.
  if (!is_stop(sig) || !is_pending(SIGCONT)) {
    // Sent again, it waits in the kernel, where a SIGCONT cancels it as it would the first.
    kill(getpid(), sig);
    signal_state.terminal->restore_settings();
    act_as_before(sig);
    signal_state.terminal->resume_key_mode();
  }
  errno = saved_errno;
}

// A real fault strikes again when the handler returns, a sent one is sent again.
// cppcheck-suppress constParameterCallback ; the signature is the one sigaction calls
extern "C" void give_back_and_fall(int sig, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  signal_state.terminal->restore_settings();
  if (was_sent(info->si_code)) {
    static_cast<void>(raise(sig));
  }
  errno = saved_errno;
}

struct sigaction handled_by(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // The others wait until this one has acted, as the kernel delivers them one by one; a SIGCONT
  // too, where a stop's handler can see it.
  sigfillset(&action.sa_mask);
  // stdio would take an interrupted write for lost output.
  action.sa_flags = SA_RESTART;
  return action;
}

// Not when the program was started with `sig` ignored or blocked, or the system keeps it.
bool take_over(int sig, const struct sigaction& action) {
  signal_state.changed[sig] = sigaction(sig, nullptr, &signal_state.previous[sig]) == 0 &&
                              sigismember(&signal_state.before, sig) != 1 &&
                              signal_state.previous[sig].sa_handler != SIG_IGN &&
                              sigaction(sig, &action, nullptr) == 0;
  return signal_state.changed[sig];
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

}  // namespace

void guard_signals(Terminal& terminal) {
  signal_state.terminal = &terminal;
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &signal_state.before);
  const struct sigaction own = handled_by(give_back_and_act);
  const struct sigaction on_continue = handled_by(count_continue);
  struct sigaction on_fault {};
  on_fault.sa_sigaction = give_back_and_fall;
  sigemptyset(&on_fault.sa_mask);
  // A fault cannot be held back: the kernel ends a program that faults with it blocked.
  on_fault.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&signal_state.guarded);
  signal_state.held = signal_state.before;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGCONT) {
      take_over(sig, on_continue);
    } else if (is_fault(sig)) {
      take_over(sig, on_fault);
    } else if (ends_or_stops(sig) && take_over(sig, own)) {
      sigaddset(&signal_state.guarded, sig);
      sigaddset(&signal_state.held, sig);
    }
  }
  signal_state.signalfd = open_signalfd(signal_state.guarded);
  // With a signalfd they stay blocked while the wait sleeps: the kernel keeps them, in order.
  signal_state.sleeping = signal_state.signalfd >= 0 ? signal_state.held : signal_state.before;
  // A continue is let in only while the wait sleeps, which would otherwise sleep through it.
  if (signal_state.changed[SIGCONT]) {
    sigaddset(&signal_state.held, SIGCONT);
  }
  signal_state.taken = true;
  sigprocmask(SIG_SETMASK, &signal_state.before, nullptr);
}

SignalHold::SignalHold() {
  signal_state.holding = 1;
  sigprocmask(SIG_SETMASK, &signal_state.held, nullptr);
}

SignalHold::~SignalHold() {
  signal_state.holding = 0;
  sigprocmask(SIG_SETMASK, &signal_state.before, nullptr);
}

void release_signals() {
  sigset_t still = signal_state.guarded;
  for (int sig = first_pending(still); sig != 0; sig = first_pending(still)) {
    sigdelset(&still, sig);
    act_as_before(sig);
  }
}

bool stop_in_background(bool reader) {
  const int sig = background_stop(reader, is_guarded);
  if (sig == 0) {
    return false;
  }
  kill(getpid(), sig);
  act_as_before(sig);
  return true;
}

unsigned continue_count() { return static_cast<unsigned>(signal_state.continues); }

void unguard_signals() {
  if (!signal_state.taken) {
    return;
  }
  signal_state.holding = 1;
  sigprocmask(SIG_SETMASK, &signal_state.held, nullptr);
  if (signal_state.signalfd >= 0) {
    close(signal_state.signalfd);
    signal_state.signalfd = -1;
  }
  release_signals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (signal_state.changed[sig]) {
      sigaction(sig, &signal_state.previous[sig], nullptr);
    }
  }
  signal_state.taken = false;
  signal_state.terminal = nullptr;
  sigprocmask(SIG_SETMASK, &signal_state.before, nullptr);
}
