#ifndef POSL_DIALOGUE_PAUSE_OUTCOME_POSIX_H_
#define POSL_DIALOGUE_PAUSE_OUTCOME_POSIX_H_

// What a step of the wait came to: an act on the terminal, a read of it, a sleep, a whole key
// press. One vocabulary from the read up to the pause, whose caller acts on it.
struct [[nodiscard]] Outcome {
  enum class Kind : unsigned char {
    kDone,         // the act was done, the byte read, the key pressed
    kResumed,      // back in the foreground after a stop: show the pause's prompt again
    kNothingYet,   // not yet: no byte was there, or a signal interrupted the act; try again
    kKeyModeLost,  // the settings are no longer key mode: enter it again
    kSignal,       // a blocked signal is pending: restore the terminal, then let it act
    kBackground,   // refused: another job has the terminal, and a stop can wait for it
    kUnstoppable,  // refused, and nothing can stop the program to wait (an orphaned job)
    kEndOfInput,   // the terminal has hung up, or is no terminal any more
    kFailed,       // an error that no retry mends: `error` names it
  };

  Kind kind{};
  int error = 0;  // errno, for kFailed
};

#endif  // POSL_DIALOGUE_PAUSE_OUTCOME_POSIX_H_
