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

bool is_guarded(int sig) { return signal_state.taken && signal_state.changed[sig]; }

extern "C" void count_sigcont(int /*sig*/) {
  signal_state.sigconts = signal_state.sigconts + 1;
  // SIGCONT comes in only where the terminal is the handler's: between pauses, in a sleep and in
  // a read, and where a pause lets it in.
  if (signal_state.terminal->in_key_mode()) {
    signal_state.terminal->resume_key_mode();
  }
}

extern "C" void count_sigcont_only(int /*sig*/) {
  signal_state.sigconts = signal_state.sigconts + 1;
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
  set_action(sig, signal_state.previous[sig], &own);
  const sigset_t one = set_of(sig);
  set_signal_mask(SIG_UNBLOCK, one);
  set_signal_mask(SIG_BLOCK, one);
  set_action(sig, own);
}

// In a handler nothing can be done about a restore that fails but let the signal act.
void restore_in_handler() { static_cast<void>(signal_state.terminal->restore_settings()); }

extern "C" void restore_and_act(int sig) {
  const int saved_errno = errno;
  // A SIGCONT that came after this stop has cancelled it; it waits here, blocked, and then acts.
  if (!is_stop(sig) || !is_pending(SIGCONT)) {
    // Sent again, it waits in the kernel, where a SIGCONT cancels it as it would the first.
    send_to_self(sig);
    restore_in_handler();
    act_as_before(sig);
    if (is_stop(sig) && is_pending(SIGCONT)) {
      signal_state.stops = signal_state.stops + 1;
    }
    signal_state.terminal->resume_key_mode();
  }
  errno = saved_errno;
}

// A real fault strikes again when the handler returns, a sent one is sent again.
// cppcheck-suppress constParameterCallback ; the signature is the one sigaction calls
extern "C" void restore_and_fault(int sig, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  restore_in_handler();
  if (was_sent(info->si_code)) {
    send_to_self(sig);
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

// Not when the program was started with `sig` ignored or blocked, or the system keeps it, which
// sigaction refuses.
bool take_over(int sig, const struct sigaction& action) {
  signal_state.changed[sig] = sigaction(sig, nullptr, &signal_state.previous[sig]) == 0 &&
                              sigismember(&signal_state.before, sig) != 1 &&
                              signal_state.previous[sig].sa_handler != SIG_IGN &&
                              sigaction(sig, &action, nullptr) == 0;
  return signal_state.changed[sig];
}

// The lowest-numbered pending signal of `set`, which the kernel delivers first; 0 when none is.
int first_pending(const sigset_t& set) {
  const sigset_t pending = pending_signals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&set, sig) == 1 && sigismember(&pending, sig) == 1) {
      return sig;
    }
  }
  return 0;
}

// Whether a SIGCONT came since the count was `seen`, counted or pending: the stop that the program
// let act before stopped it. A stop discards a pending SIGCONT, and a stop that the kernel drops,
// as an orphaned job's, leaves none.
bool continued_since(unsigned seen) {
  return static_cast<unsigned>(signal_state.sigconts) != seen || is_pending(SIGCONT);
}

void close_signalfd() {
  if (signal_state.signalfd >= 0) {
    // Whatever close says, the descriptor is gone.
    static_cast<void>(close(signal_state.signalfd));
    signal_state.signalfd = -1;
  }
}

}  // namespace

void guard_signals(Terminal& terminal) {
  signal_state.terminal = &terminal;
  sigset_t all;
  sigfillset(&all);
  set_signal_mask(SIG_BLOCK, all, &signal_state.before);
  const struct sigaction own = handled_by(restore_and_act);
  const struct sigaction on_sigcont = handled_by(count_sigcont);
  struct sigaction on_fault {};
  on_fault.sa_sigaction = restore_and_fault;
  sigemptyset(&on_fault.sa_mask);
  // A fault cannot be blocked: the kernel ends a program that faults with it blocked.
  on_fault.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&signal_state.guarded);
  signal_state.blocked = signal_state.before;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGCONT) {
      take_over(sig, on_sigcont);
    } else if (is_fault(sig)) {
      take_over(sig, on_fault);
    } else if (ends_or_stops(sig) && take_over(sig, own)) {
      sigaddset(&signal_state.guarded, sig);
      sigaddset(&signal_state.blocked, sig);
    }
  }
  signal_state.signalfd = open_signalfd(signal_state.guarded);
  // With a signalfd they stay blocked while the wait sleeps: the kernel keeps them, in order.
  signal_state.sleeping = signal_state.signalfd >= 0 ? signal_state.blocked : signal_state.before;
  // SIGCONT is let in only while the wait sleeps or reads, which would otherwise miss it.
  if (signal_state.changed[SIGCONT]) {
    sigaddset(&signal_state.blocked, SIGCONT);
  }
  signal_state.taken = true;
  set_signal_mask(SIG_SETMASK, signal_state.before);
}

SignalBlock::SignalBlock() { set_signal_mask(SIG_SETMASK, signal_state.blocked); }

SignalBlock::~SignalBlock() { set_signal_mask(SIG_SETMASK, signal_state.before); }

void SignalBlock::let_sigcont_in() {
  if (signal_state.changed[SIGCONT]) {
    const sigset_t one = set_of(SIGCONT);
    set_signal_mask(SIG_UNBLOCK, one);
    set_signal_mask(SIG_BLOCK, one);
  }
}

bool deliver_pending_signals() {
  const unsigned seen = sigcont_count();
  bool stop = false;
  sigset_t still = signal_state.guarded;
  for (int sig = first_pending(still); sig != 0; sig = first_pending(still)) {
    sigdelset(&still, sig);
    stop = stop || is_stop(sig);
    act_as_before(sig);
  }
  return stop && continued_since(seen);
}

bool stop_in_background(bool reader) {
  const int sig = background_stop(reader, is_guarded);
  if (sig == 0) {
    return false;
  }
  const unsigned seen = sigcont_count();
  // Ignored, SIGCONT is counted while the stop lasts, so that its end shows.
  const bool ignored =
      !signal_state.changed[SIGCONT] && signal_state.previous[SIGCONT].sa_handler == SIG_IGN;
  if (ignored) {
    set_action(SIGCONT, handled_by(count_sigcont_only));
  }
  send_to_self(sig);
  act_as_before(sig);
  const bool continued = continued_since(seen);
  if (ignored) {
    set_action(SIGCONT, signal_state.previous[SIGCONT]);
  }
  return continued;
}

void sleep_without_signalfd() {
  close_signalfd();
  signal_state.sleeping = signal_state.before;
}

unsigned sigcont_count() { return static_cast<unsigned>(signal_state.sigconts); }

unsigned handled_stop_count() { return static_cast<unsigned>(signal_state.stops); }

void unguard_signals() {
  if (!signal_state.taken) {
    return;
  }
  set_signal_mask(SIG_SETMASK, signal_state.blocked);
  close_signalfd();
  deliver_pending_signals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (signal_state.changed[sig]) {
      set_action(sig, signal_state.previous[sig]);
    }
  }
  signal_state.taken = false;
  signal_state.terminal = nullptr;
  set_signal_mask(SIG_SETMASK, signal_state.before);
}
