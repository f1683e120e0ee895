#ifndef POSL_DIALOGUE_PAUSE_INPUT_SLEEP_POSIX_H_
#define POSL_DIALOGUE_PAUSE_INPUT_SLEEP_POSIX_H_

#include <chrono>
#include <optional>

#include "dialogue/pause/signal_posix.h"

// The wait's sleep: on Linux ppoll on the terminal and the guard's signalfd of the blocked
// signals, which the kernel keeps pending in order; elsewhere, with POSL_WITHOUT_SIGNALFD, or
// once the guard has none, pselect on the terminal alone, where the handlers act. It changes
// nothing of the guard's: it says what it could not do.

// A signalfd readable while a signal of `set` is pending; -1 where there is none.
int open_signalfd(const sigset_t& set);

// What a sleep of the wait ended with.
struct Sleep {
  enum class End : unsigned char {
    kInput,        // the terminal has input, or has hung up: a read tells which
    kTimeout,      // the time given ran out
    kSignal,       // a blocked signal is pending: restore the terminal, then let it act
    kInterrupted,  // a handler ran: a SIGCONT came, or a signal acted and the program goes on
    kNoRoom,       // two descriptors are more than the limits allow now: the guard's to mend
    kFailed,       // the terminal cannot be waited for: `error` says why
  };

  End end{};
  int error = 0;  // errno, for kFailed
};

// With the signals blocked: sleeps until the terminal has input, `limit` has passed (never, when
// none), or a signal comes.
Sleep sleep_for_input(int fd, std::optional<std::chrono::nanoseconds> limit);

#endif  // POSL_DIALOGUE_PAUSE_INPUT_SLEEP_POSIX_H_
