// The POSIX wait, in the manner of readpassphrase(3): a signal is noted, the terminal given back,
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
#include "dialogue/pause/pause.h"
#include "dialogue/pause/signal_guard_posix.h"
#include "dialogue/pause/terminal_posix.h"

namespace {

using Clock = std::chrono::steady_clock;

// A terminal sends the bytes of one key together; a slow link may part them, for so long.
constexpr std::chrono::milliseconds kRestOfKey{100};

}  // namespace

// A continue that no SIGCONT announced (started with it ignored) shows as key mode gone.
void KeyReader::catch_up_with_continues() {
  if (continue_count() != continues_seen_ || !terminal_.key_mode_intact()) {
    continues_seen_ = continue_count();
    terminal_.resume_key_mode();
  }
}

KeyReader::Byte KeyReader::next_byte() {
  if (byte_ahead_ >= 0) {
    return {Reading::kGoesOn, std::exchange(byte_ahead_, -1)};
  }
  catch_up_with_continues();
  if (!terminal_.in_key_mode()) {
    return {Reading::kKeyModeLost, -1};
  }
  const Terminal::Read read = terminal_.read_byte();
  switch (read.kind) {
    case Terminal::Read::Kind::kByte:
      return {Reading::kGoesOn, read.byte};
    case Terminal::Read::Kind::kBackground:
      return {Reading::kBackground, -1};
    case Terminal::Read::Kind::kUnstoppable:
      return {Reading::kUnstoppable, -1};
    case Terminal::Read::Kind::kEnd:
      return {Reading::kEnd, -1};
    case Terminal::Read::Kind::kNothing:
      break;
  }
  return {Reading::kGoesOn, -1};
}

// After a stop in a handler, once key mode is back, the rest of the key has its time afresh.
KeyReader::Reading KeyReader::after_sleep(SleepEnd end) {
  switch (end) {
    case SleepEnd::kTimeout:
      return splitter_.time_up() ? Reading::kKey : Reading::kGoesOn;
    case SleepEnd::kSignal:
      return Reading::kSignal;
    case SleepEnd::kError:
      return Reading::kSleepFailed;
    case SleepEnd::kInterrupted:
      catch_up_with_continues();
      if (!terminal_.in_key_mode()) {
        return Reading::kKeyModeLost;
      }
      if (terminal_.key_mode_entries() != entries_) {
        entries_ = terminal_.key_mode_entries();
        due_ = Clock::now() + kRestOfKey;
      }
      return Reading::kGoesOn;
    case SleepEnd::kInput:
      break;
  }
  return Reading::kGoesOn;
}

KeyReader::Reading KeyReader::read_key() {
  entries_ = terminal_.key_mode_entries();
  due_ = Clock::now() + kRestOfKey;
  for (;;) {
    const Byte next = next_byte();
    if (next.reading != Reading::kGoesOn) {
      return next.reading;
    }
    if (next.value >= 0) {
      const KeyStep step = splitter_.take(static_cast<unsigned char>(next.value));
      byte_ahead_ = step == KeyStep::kKeyEndedBefore ? next.value : -1;
      if (step != KeyStep::kMore) {
        return Reading::kKey;
      }
      due_ = Clock::now() + kRestOfKey;
      continue;
    }
    splitter_.note_gap();
    std::optional<std::chrono::nanoseconds> limit;
    if (splitter_.begun()) {
      limit = std::max<std::chrono::nanoseconds>(due_ - Clock::now(), {});
    }
    const Reading reading = after_sleep(sleep_for_input(terminal_.fd(), limit));
    if (reading != Reading::kGoesOn) {
      return reading;
    }
  }
}

PauseEnd KeyReader::take_key_press() {
  for (;;) {
    const SignalHold hold;
    const Terminal::Act entered =
        terminal_.in_key_mode() ? Terminal::Act::kDone : terminal_.enter_key_mode();
    if (entered == Terminal::Act::kFailed) {
      return PauseEnd::kNoSettings;
    }
    switch (entered == Terminal::Act::kDone ? read_key() : Reading::kBackground) {
      case Reading::kKey:
        return PauseEnd::kKey;
      case Reading::kEnd:
        terminal_.restore_settings();
        return PauseEnd::kEndOfInput;
      case Reading::kSleepFailed:
        terminal_.restore_settings();
        return PauseEnd::kSleepFailed;
      case Reading::kSignal:
        terminal_.restore_settings();
        release_signals();
        break;
      case Reading::kBackground:
        if (stop_in_background(true)) {
          break;
        }
        [[fallthrough]];
      case Reading::kUnstoppable:
        // The settings are left to whoever holds the terminal.
        terminal_.forget_key_mode();
        return PauseEnd::kUnstoppable;
      case Reading::kKeyModeLost:
      case Reading::kGoesOn:
        break;
    }
  }
}

void KeyReader::give_terminal_back() {
  for (;;) {
    const SignalHold hold;
    if (terminal_.in_key_mode()) {
      catch_up_with_continues();
    }
    const bool refused =
        terminal_.in_key_mode() && terminal_.restore_settings() == Terminal::Act::kInBackground;
    if (refused && stop_in_background(false)) {
      continue;
    }
    if (refused) {
      terminal_.forget_key_mode();
    }
    // Still held: what came meanwhile acts once the guard is gone, and takes no key mode again.
    unguard_signals();
    return;
  }
}

Pauses::Pauses(std::string prompt) : prompt_(std::move(prompt)) {}

Pauses::~Pauses() {
  if (reader_) {
    reader_->give_terminal_back();
  }
}

bool Pauses::wait_for_key() {
  std::cout << prompt_ << std::flush;
  // Nobody sees a prompt that could not be written, so nobody would press the key.
  if (!std::cout) {
    return false;
  }
  if (isatty(STDIN_FILENO) == 1) {
    if (!reader_) {
      reader_ = std::make_unique<KeyReader>();
    }
    static_cast<void>(reader_->take_key_press());
  } else {
    // Piped input scripts the whole run, its keys included.
    std::cin.get();
  }
  std::cout << std::endl;
  return static_cast<bool>(std::cout);
}

void keep_own_console_open(const std::string& /*prompt*/) {}
