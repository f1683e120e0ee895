#include "dialogue/pause/foreground_only_posix.h"

#include <array>
#include <cerrno>
#include <cstddef>

#include "dialogue/pause/signal_posix.h"
#include "dialogue/pause/signal_state_posix.h"

namespace {

constexpr std::array<int, 2> kJobStops{SIGTTIN, SIGTTOU};

int bit_of(std::size_t stop) { return 1 << stop; }

extern "C" void note_job_stop(int sig) {
  signal_state.noted_stops = signal_state.noted_stops | bit_of(sig == kJobStops[0] ? 0 : 1);
}

}  // namespace

ForegroundOnly::ForegroundOnly(int stop) : stop_(stop), outer_notes_(signal_state.noted_stops) {
  signal_state.noted_stops = 0;
  const sigset_t pending = pending_signals();
  sigset_t let_through;
  sigemptyset(&let_through);
  struct sigaction note {};
  note.sa_handler = note_job_stop;
  sigfillset(&note.sa_mask);
  // No SA_RESTART: the act that the kernel refused returns, with EINTR. Ignored or blocked, a
  // stop would let the act through from the background.
  for (std::size_t i = 0; i < kJobStops.size(); ++i) {
    was_pending_[i] = sigismember(&pending, kJobStops[i]) == 1;
    set_action(kJobStops[i], note, &actions_[i]);
    sigaddset(&let_through, kJobStops[i]);
  }
  if (stop == SIGTTIN && signal_state.changed[SIGCONT]) {
    sigaddset(&let_through, SIGCONT);
  }
  set_signal_mask(SIG_UNBLOCK, let_through, &mask_);
}

bool ForegroundOnly::refused(long result) {
  refused_ = result < 0 && errno == EINTR && signal_state.noted_stops != 0;
  return refused_;
}

ForegroundOnly::~ForegroundOnly() {
  const int saved_errno = errno;
  set_signal_mask(SIG_SETMASK, mask_);
  for (std::size_t i = 0; i < kJobStops.size(); ++i) {
    set_action(kJobStops[i], actions_[i]);
    // The kernel's stop for a refusal was its answer; any other came from elsewhere.
    const bool answer = refused_ && kJobStops[i] == stop_ && !was_pending_[i];
    if ((signal_state.noted_stops & bit_of(i)) != 0 && !answer) {
      send_to_self(kJobStops[i]);
    }
  }
  signal_state.noted_stops = outer_notes_;
  errno = saved_errno;
}
