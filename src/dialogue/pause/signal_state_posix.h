#ifndef POSL_DIALOGUE_PAUSE_SIGNAL_STATE_POSIX_H_
#define POSL_DIALOGUE_PAUSE_SIGNAL_STATE_POSIX_H_

#include <array>

#include "dialogue/pause/signal_posix.h"

class Terminal;

// What the signal handlers reach.
struct SignalState {
  bool taken = false;   // the guard has taken the signals over
  sigset_t guarded{};   // the signals whose handler restores the terminal before they act
  sigset_t before{};    // the mask found, put back at the end
  sigset_t blocked{};   // the mask at a pause: the guarded signals and SIGCONT wait
  sigset_t sleeping{};  // the mask while the wait sleeps
  std::array<struct sigaction, NSIG> previous{};  // the actions found, put back at the end
  std::array<bool, NSIG> changed{};               // the signals with an action of the guard's
  int signalfd = -1;             // readable while a blocked signal is pending; -1 when not in use
  Terminal* terminal = nullptr;  // what is restored before a signal acts
  volatile sig_atomic_t sigconts = 0;     // the SIGCONTs so far
  volatile sig_atomic_t stops = 0;        // the stops that a handler let act, each ended
  volatile sig_atomic_t noted_stops = 0;  // SIGTTIN and SIGTTOU met by an act, a bit each
};

// The wait's only state at file scope, since a handler is given nothing but the signal's number.
inline SignalState signal_state;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

#endif  // POSL_DIALOGUE_PAUSE_SIGNAL_STATE_POSIX_H_
