#ifndef POSL_DIALOGUE_PAUSE_INPUT_SLEEP_POSIX_H_
#define POSL_DIALOGUE_PAUSE_INPUT_SLEEP_POSIX_H_

#include <chrono>
#include <optional>

#include "dialogue/pause/signal_posix.h"

// The wait's sleep: on Linux ppoll on the terminal and a signalfd of the held signals, which the
// kernel keeps pending in order; elsewhere, with POSL_WITHOUT_SIGNALFD, or when two descriptors
// are more than the limits allow, pselect on the terminal alone, where the handlers act.

// A signalfd readable while a signal of `set` is pending; -1 where there is none.
int open_signalfd(const sigset_t& set);

// What a sleep of the wait ended with.
enum class SleepEnd : unsigned char {
  kInput,        // the terminal has input, or has hung up: a read tells which
  kTimeout,      // the time given ran out
  kSignal,       // a held signal waits: give the terminal back, then release_signals()
  kInterrupted,  // a handler ran: a SIGCONT came, or a signal acted and the program goes on
  kError,        // the terminal cannot be waited for
};

// Held: sleeps until the terminal has input, `limit` has passed (never, when none), or a signal
// comes.
SleepEnd sleep_for_input(int fd, std::optional<std::chrono::nanoseconds> limit);

#endif  // POSL_DIALOGUE_PAUSE_INPUT_SLEEP_POSIX_H_
