#ifndef POSL_DIALOGUE_PAUSE_SIGNAL_GUARD_POSIX_H_
#define POSL_DIALOGUE_PAUSE_SIGNAL_GUARD_POSIX_H_

#include "dialogue/pause/terminal_posix.h"

// The signals while the terminal may be in key mode: each whose default action ends or stops the
// program gives the terminal back first, then acts as it would have, in the order in which they
// came, also while a write blocks. Signals that the program was started to ignore or to block
// stay so, as do those that the C library keeps for itself. A stop that a SIGCONT cancels stops
// nothing; after a stop key mode is taken again in the foreground.

// Takes the signals over for the rest of the run; `terminal` is what they give back.
void guard_signals(Terminal& terminal);

// Puts back the actions and the mask found; a signal that came meanwhile then acts.
void unguard_signals();

// Holds the guarded signals back while it lives: they wait, and a sleep tells of them.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

// Held, with the terminal given back: lets each pending signal act with its default action,
// first the one the kernel would have delivered first; returns after a stop once continued.
void release_signals();

// Held, in the background: stops the program as a job that would read its terminal (`reader`)
// or change it, and returns once it is continued; false at once when nothing can stop it.
bool stop_in_background(bool reader);

// How many SIGCONTs have come so far.
unsigned continue_count();

#endif  // POSL_DIALOGUE_PAUSE_SIGNAL_GUARD_POSIX_H_
