#ifndef POSL_DIALOGUE_PAUSE_SIGNAL_GUARD_POSIX_H_
#define POSL_DIALOGUE_PAUSE_SIGNAL_GUARD_POSIX_H_

#include <ctime>

// The signals while the terminal may be in key mode: every one whose default action ends or stops
// the program gives the terminal back before it acts, as it would have acted, at any moment of the
// run. Signals that the program was started to ignore or to block stay so, and so do those that the
// C library keeps for itself (on Linux, from 32 to below SIGRTMIN), which it lets no program catch.
// While the wait holds them they wait; otherwise a handler gives the terminal back and lets each
// act at once, in the order in which they came, also while a write blocks. A stop that a SIGCONT
// cancels stops nothing, and after a stop key mode is taken again in the foreground. Where the
// kernel can say that a held signal is pending (Linux's signalfd), held signals stay pending in the
// kernel until they are released; elsewhere, and when POSL_WITHOUT_SIGNALFD is defined, the
// handlers act on them while the wait sleeps.

// Holds the guarded signals back; the first call also takes them over for the rest of the run.
void hold_signals();

// Lets the guarded signals through again; one that came meanwhile gives the terminal back and
// acts now.
void unhold_signals();

// Holds the guarded signals while it lives.
class SignalHold {
 public:
  SignalHold() { hold_signals(); }
  ~SignalHold() { unhold_signals(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

// With the signals held, stops the program with `sig` as a job in the background stops, and
// returns once it is continued; false at once when the program was started with `sig` ignored or
// blocked, which then cannot stop it.
bool stop_as_job(int sig);

// What a sleep of the wait ended with.
enum class SleepEnd : unsigned char {
  kInput,        // the terminal has input, or has hung up: a read tells which
  kTimeout,      // the time given ran out
  kSignal,       // a held signal waits to act: give the terminal back, then release_signals()
  kInterrupted,  // a handler ran: a SIGCONT came, or a signal acted and the program goes on
  kError,        // the terminal cannot be waited for
};

// With the signals held, sleeps until the terminal `fd` has input, `limit` has passed (never,
// when null), or a signal comes.
SleepEnd sleep_for_input(int fd, const timespec* limit);

// With the signals held and the terminal given back, lets each held signal that is pending act
// with its default action, first the one the kernel would have delivered first. One that ends the
// program does not return; a stop returns once the program is continued.
void release_signals();

// How many SIGCONTs have come so far. Between pauses, a SIGCONT also takes key mode again at
// once, in the foreground. Safe in a signal handler.
unsigned continue_count();

// True when `sig` came and waits, blocked, to act. Safe in a signal handler.
bool is_pending(int sig);

// True when the guard has taken `sig` over: the program was not started with it ignored or
// blocked, and the C library lets it be caught. Safe in a signal handler.
bool is_guarded(int sig);

// Puts back the actions and the mask that the program had before hold_signals(); a signal that
// came meanwhile then acts. Does nothing when they were never held.
void unguard_signals();

#endif  // POSL_DIALOGUE_PAUSE_SIGNAL_GUARD_POSIX_H_
