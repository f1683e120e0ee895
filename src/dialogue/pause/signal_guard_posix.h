#ifndef POSL_DIALOGUE_PAUSE_SIGNAL_GUARD_POSIX_H_
#define POSL_DIALOGUE_PAUSE_SIGNAL_GUARD_POSIX_H_

#include "dialogue/pause/terminal_posix.h"

// The signals while the terminal may be in key mode: each whose default action ends or stops the
// program restores the terminal first, then acts as it would have, in the order in which they
// came, also while a write blocks. Signals that the program was started to ignore or to block
// stay so, as do those that the C library keeps for itself. A stop that a SIGCONT cancels stops
// nothing; after a stop, key mode is taken again in the foreground when the SIGCONT comes.

// Takes the signals over for the rest of the run; `terminal` is what they restore.
void guard_signals(Terminal& terminal);

// Puts back the actions and the mask found; a signal that came meanwhile then acts.
void unguard_signals();

// Blocks the guarded signals, and SIGCONT, while it lives: they wait, and a sleep tells of them.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

  // Lets a SIGCONT that came since a stop be handled now, which takes key mode again.
  static void let_sigcont_in();
};

// Blocked, with the terminal restored: lets each pending signal act with its default action,
// first the one the kernel would have delivered first; returns after a stop once continued,
// true when a stop so stopped the program.
bool deliver_pending_signals();

// Blocked, in the background: stops the program as a job that would read its terminal
// (`reader`) or change it, and returns once it is continued: false, at once, when nothing can
// stop it, and when the stop stopped nothing, as the kernel's for an orphaned job.
bool stop_in_background(bool reader);

// The guard has a signalfd no more: the ppoll of two descriptors is more than the limits now
// allow, and the sleeps watch the terminal alone, the handlers acting while they last.
void sleep_without_signalfd();

// How many SIGCONTs have come so far.
unsigned sigcont_count();

// How many stops have acted in a handler so far, each ended by a SIGCONT: where there is no
// signalfd, or while the program writes.
unsigned handled_stop_count();

#endif  // POSL_DIALOGUE_PAUSE_SIGNAL_GUARD_POSIX_H_
