// The POSIX wait, in the manner of readpassphrase(3): a signal is noted, the terminal restored,
// the signal acts as it would have, and once the program goes on key mode is taken again and the
// same key read on. The states, and what each signal and job-control event does in each, are the
// table in doc/TERMINAL-WAIT.md.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "dialogue/pause/input_sleep_posix.h"
#include "dialogue/pause/key_reader_posix.h"
#include "dialogue/pause/key_split.h"
#include "dialogue/pause/outcome_posix.h"
#include "dialogue/pause/pause.h"
#include "dialogue/pause/signal_guard_posix.h"
#include "dialogue/pause/terminal_posix.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kind = Outcome::Kind;

// A terminal sends the bytes of one key together; a slow link may part them, for so long.
constexpr std::chrono::milliseconds kRestOfKey{100};

// Shows the prompt; whether it could be written, for nobody presses a key for a prompt unseen.
bool shown(const std::string& prompt) {
  std::cout << prompt << std::flush;
  return static_cast<bool>(std::cout);
}

}  // namespace

// A SIGCONT that no handler counted (started with it ignored) shows as key mode gone.
void KeyReader::catch_up_with_sigconts() {
  if (sigcont_count() != sigconts_seen_ || !terminal_.key_mode_intact()) {
    sigconts_seen_ = sigcont_count();
    terminal_.resume_key_mode();
  }
}

// Blocked: a SIGCONT since a stop first adds what others changed meanwhile to what is restored.
void KeyReader::restore_for_good() {
  SignalBlock::let_sigcont_in();
  static_cast<void>(terminal_.restore_settings());
}

Outcome KeyReader::next_byte(unsigned char& byte) {
  if (byte_ahead_ >= 0) {
    byte = static_cast<unsigned char>(std::exchange(byte_ahead_, -1));
    return {Kind::kDone};
  }
  catch_up_with_sigconts();
  if (!terminal_.in_key_mode()) {
    return {Kind::kKeyModeLost};
  }
  return terminal_.read_byte(byte);
}

// After a stop in a handler, once key mode is back, the rest of the key has its time afresh.
Outcome KeyReader::after_sleep(const Sleep& sleep) {
  switch (sleep.end) {
    case Sleep::End::kTimeout:
      return {splitter_.time_up() ? Kind::kDone : Kind::kNothingYet};
    case Sleep::End::kSignal:
      return {Kind::kSignal};
    case Sleep::End::kFailed:
      return {Kind::kFailed, sleep.error};
    case Sleep::End::kNoRoom:
      sleep_without_signalfd();
      return {Kind::kNothingYet};
    case Sleep::End::kInterrupted:
      // Stopped in a handler: once back in the foreground, the prompt again.
      if (handled_stop_count() != stops_seen_) {
        return {Kind::kResumed};
      }
      catch_up_with_sigconts();
      if (!terminal_.in_key_mode()) {
        return {Kind::kKeyModeLost};
      }
      if (terminal_.key_mode_entries() != entries_) {
        entries_ = terminal_.key_mode_entries();
        due_ = Clock::now() + kRestOfKey;
      }
      return {Kind::kNothingYet};
    case Sleep::End::kInput:
      break;
  }
  return {Kind::kNothingYet};
}

Outcome KeyReader::read_key() {
  stops_seen_ = handled_stop_count();
  entries_ = terminal_.key_mode_entries();
  due_ = Clock::now() + kRestOfKey;
  for (;;) {
    unsigned char byte = 0;
    const Outcome next = next_byte(byte);
    if (next.kind == Kind::kDone) {
      const KeyStep step = splitter_.take(byte);
      byte_ahead_ = step == KeyStep::kKeyEndedBefore ? byte : -1;
      if (step != KeyStep::kMore) {
        return {Kind::kDone};
      }
      due_ = Clock::now() + kRestOfKey;
      continue;
    }
    if (next.kind != Kind::kNothingYet) {
      return next;
    }
    splitter_.note_gap();
    std::optional<std::chrono::nanoseconds> limit;
    if (splitter_.begun()) {
      limit = std::max<std::chrono::nanoseconds>(due_ - Clock::now(), {});
    }
    // A SIGCONT that came during the read has been handled, and no sleep would hear of it.
    const Sleep slept = sigcont_count() != sigconts_seen_ ? Sleep{Sleep::End::kInterrupted}
                                                          : sleep_for_input(terminal_.fd(), limit);
    const Outcome woken = after_sleep(slept);
    if (woken.kind != Kind::kNothingYet) {
      return woken;
    }
  }
}

Outcome KeyReader::take_key_press() {
  for (;;) {
    const SignalBlock block;
    // Key mode, when it is not on already.
    Outcome got = terminal_.in_key_mode() ? Outcome{Kind::kDone} : terminal_.enter_key_mode();
    // Back in the foreground after a stop: the prompt first, which the shell's lines hide.
    if (got.kind == Kind::kDone && stopped_ && terminal_.owned()) {
      stopped_ = false;
      return {Kind::kResumed};
    }
    // One key, as the terminal gives it.
    if (got.kind == Kind::kDone) {
      got = read_key();
    }
    switch (got.kind) {
      case Kind::kDone:
        return got;
      // Stopped at the pause in a handler; key mode again, then the prompt.
      case Kind::kResumed:
        stopped_ = true;
        break;
      // A signal acts with the terminal restored; once the program goes on, key mode again.
      case Kind::kSignal:
        restore_for_good();
        stopped_ = deliver_pending_signals() || stopped_;
        break;
      // Refused: stopped as a reader, it tries again once continued.
      case Kind::kBackground:
        if (stop_in_background(true)) {
          stopped_ = true;
          break;
        }
        [[fallthrough]];
      // The settings are left to whoever holds the terminal.
      case Kind::kUnstoppable:
        terminal_.forget_key_mode();
        return {Kind::kUnstoppable};
      case Kind::kEndOfInput:
      case Kind::kFailed:
        restore_for_good();
        return got;
      case Kind::kKeyModeLost:
      case Kind::kNothingYet:
        break;
    }
  }
}

void KeyReader::restore_terminal() {
  for (;;) {
    const SignalBlock block;
    if (terminal_.in_key_mode()) {
      catch_up_with_sigconts();
    }
    const Outcome restored = terminal_.restore_settings();
    if (restored.kind == Kind::kNothingYet) {
      continue;
    }
    // Refused: stopped as a job that must change its terminal, it tries again once continued.
    if (restored.kind == Kind::kBackground && stop_in_background(false)) {
      continue;
    }
    if (restored.kind == Kind::kBackground) {
      terminal_.forget_key_mode();
    }
    // Still blocked: what came meanwhile acts once the guard is gone, and takes no key mode again.
    unguard_signals();
    return;
  }
}

Pauses::Pauses(std::string prompt) : prompt_(std::move(prompt)) {}

Pauses::~Pauses() {
  if (reader_) {
    reader_->restore_terminal();
  }
}

bool Pauses::wait_for_key() {
  if (!shown(prompt_)) {
    return false;
  }
  if (isatty(STDIN_FILENO) == 1) {
    if (!reader_) {
      reader_ = std::make_unique<KeyReader>();
    }
    Outcome ended = reader_->take_key_press();
    // After a stop and fg, the prompt again, on a line of its own below the shell's.
    while (ended.kind == Kind::kResumed) {
      if (!shown(prompt_)) {
        return false;
      }
      ended = reader_->take_key_press();
    }
    // A terminal that cannot be read ends the run; one that hung up, or that another job has
    // taken for good, ends the pause alone.
    if (ended.kind == Kind::kFailed) {
      read_error_ = ended.error;
      std::cout << std::endl;
      return false;
    }
  } else {
    // Piped input scripts the whole run, its keys included.
    std::cin.get();
  }
  std::cout << std::endl;
  return static_cast<bool>(std::cout);
}

void keep_own_console_open(const std::string& /*prompt*/) {}
