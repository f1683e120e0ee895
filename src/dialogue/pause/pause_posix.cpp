// POSIX declares the signal numbers in <signal.h>, which <csignal> need not take in.
#include <langinfo.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers)
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <ostream>

#include "dialogue/pause/foreground_only_posix.h"
#include "dialogue/pause/key_mode_posix.h"
#include "dialogue/pause/key_split.h"
#include "dialogue/pause/pause.h"
#include "dialogue/pause/rest_of_key_posix.h"
#include "dialogue/pause/signal_guard_posix.h"

// At a terminal the pauses read keys in key mode: no line editing and no echo. The terminal
// stays in key mode from the first pause to the end of the run, so that keys typed while a stage
// is printed are neither echoed nor edited but answer the pauses that follow, and it is given
// back before any signal acts. A key begun before a signal is still one key once the program
// goes on.

namespace {

// Why a pause ended.
enum class PauseEnd : unsigned char {
  kKey,          // a key was pressed
  kEndOfInput,   // the terminal hung up or is no terminal any more
  kUnstoppable,  // in the background, with nothing that can stop the program to wait
  kSleepFailed,  // the terminal cannot be waited for
  kNoSettings,   // key mode could not be set
};

// What became of reading a key in key mode, with the signals held.
enum class Reading : unsigned char {
  kKey,          // a whole key
  kSignal,       // a held signal waits to act
  kBackground,   // refused: another job has the terminal, and a stop can wait for it
  kUnstoppable,  // another job has the terminal, and no stop can come (an orphaned job)
  kKeyModeLost,  // the terminal is no longer in key mode
  kEnd,          // the terminal's input has ended
  kSleepFailed,  // the terminal cannot be waited for
  kGoesOn,       // nothing yet: the key goes on
};

}  // namespace

// Reads keys at the terminal `fd`, one a pause. A key begun before a signal goes on as the same
// key, and a byte read past the end of one key begins the next.
class Pauses::KeyReader {
 public:
  // Keys are characters of the user's encoding, as the locale names it.
  explicit KeyReader(int fd)
      : fd_(fd), splitter_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {}

  // Takes one key press, giving the terminal back before any signal acts.
  PauseEnd take_key_press();

  // Gives the terminal the settings that the pauses found, and lets a signal that came during
  // a pause act.
  void give_terminal_back();

 private:
  void catch_up_with_continues();
  Reading next_byte(int& byte);
  Reading after_sleep(SleepEnd end, unsigned& entries, timespec& deadline);
  Reading read_key();

  int fd_;
  KeySplitter splitter_;
  int byte_ahead_ = -1;          // the first byte of the next key, read with the last one
  unsigned continues_seen_ = 0;  // the SIGCONTs that the settings have been read again after
};

// After a stop, others may have changed the settings; a SIGCONT says so, unless the program was
// started with it ignored or blocked, and key mode no longer in place says so then.
void Pauses::KeyReader::catch_up_with_continues() {
  if (continue_count() != continues_seen_ || !key_mode_intact()) {
    continues_seen_ = continue_count();
    resume_key_mode();
  }
}

// The byte after those of the key so far: the one kept from the last key, else one the terminal
// has now. Sets `byte` to -1 when there is none yet.
Reading Pauses::KeyReader::next_byte(int& byte) {
  byte = byte_ahead_;
  byte_ahead_ = -1;
  if (byte >= 0) {
    return Reading::kGoesOn;
  }
  catch_up_with_continues();
  if (!in_key_mode()) {
    return Reading::kKeyModeLost;
  }
  // The kernel tells whether the terminal is still the program's to read.
  unsigned char got = 0;
  ForegroundOnly only(SIGTTIN);
  const ssize_t count = read(fd_, &got, 1);
  const int error = errno;
  if (only.refused(count)) {
    return Reading::kBackground;
  }
  if (count == 1) {
    byte = got;
    return Reading::kGoesOn;
  }
  if (!terminal_alive(fd_)) {
    return Reading::kEnd;
  }
  // Nothing after all, such as when a signal key emptied the queue; or the terminal is another
  // job's now, and nothing could stop the program to wait for it.
  return count < 0 && error == EIO ? Reading::kUnstoppable : Reading::kGoesOn;
}

// What a sleep for input means for the key, whose rest has until `deadline`; after a stop in a
// handler, once key mode is back, the rest has its time afresh.
Reading Pauses::KeyReader::after_sleep(SleepEnd end, unsigned& entries, timespec& deadline) {
  switch (end) {
    case SleepEnd::kTimeout:
      return splitter_.time_up() ? Reading::kKey : Reading::kGoesOn;
    case SleepEnd::kSignal:
      return Reading::kSignal;
    case SleepEnd::kError:
      return Reading::kSleepFailed;
    case SleepEnd::kInterrupted:
      catch_up_with_continues();
      if (!in_key_mode()) {
        return Reading::kKeyModeLost;
      }
      if (key_mode_entries() != entries) {
        entries = key_mode_entries();
        deadline = rest_of_key_due();
      }
      return Reading::kGoesOn;
    case SleepEnd::kInput:
      break;
  }
  return Reading::kGoesOn;
}

Reading Pauses::KeyReader::read_key() {
  unsigned entries = key_mode_entries();
  timespec deadline = rest_of_key_due();
  for (;;) {
    int byte = -1;
    Reading reading = next_byte(byte);
    if (reading == Reading::kGoesOn && byte >= 0) {
      const KeyStep step = splitter_.take(static_cast<unsigned char>(byte));
      byte_ahead_ = step == KeyStep::kKeyEndedBefore ? byte : -1;
      if (step != KeyStep::kMore) {
        return Reading::kKey;
      }
      deadline = rest_of_key_due();
      continue;
    }
    if (reading == Reading::kGoesOn) {
      splitter_.note_gap();
      const timespec left = left_until(deadline);
      reading =
          after_sleep(sleep_for_input(fd_, splitter_.begun() ? &left : nullptr), entries, deadline);
    }
    if (reading != Reading::kGoesOn) {
      return reading;
    }
  }
}

PauseEnd Pauses::KeyReader::take_key_press() {
  for (;;) {
    const SignalHold hold;
    const Act entered = in_key_mode() ? Act::kDone : enter_key_mode(fd_);
    if (entered == Act::kFailed) {
      return PauseEnd::kNoSettings;
    }
    switch (entered == Act::kDone ? read_key() : Reading::kBackground) {
      case Reading::kKey:
        return PauseEnd::kKey;
      case Reading::kEnd:
        restore_settings();
        return PauseEnd::kEndOfInput;
      case Reading::kSleepFailed:
        restore_settings();
        return PauseEnd::kSleepFailed;
      case Reading::kSignal:
        restore_settings();
        release_signals();
        break;
      case Reading::kBackground:
        // A job that waits for its terminal stops as a reader does, failing that as a writer.
        if (stop_as_job(SIGTTIN) || stop_as_job(SIGTTOU)) {
          break;
        }
        [[fallthrough]];
      case Reading::kUnstoppable:
        // The settings are left to whoever holds the terminal.
        forget_key_mode();
        return PauseEnd::kUnstoppable;
      case Reading::kKeyModeLost:
      case Reading::kGoesOn:
        break;
    }
  }
}

void Pauses::KeyReader::give_terminal_back() {
  for (;;) {
    const SignalHold hold;
    if (in_key_mode()) {
      catch_up_with_continues();
    }
    // From the background the program stops as a writer does until it is in the foreground
    // again, failing that as a reader, and leaves the settings when nothing can stop it.
    const bool refused = in_key_mode() && restore_settings() == Act::kInBackground;
    if (refused && (stop_as_job(SIGTTOU) || stop_as_job(SIGTTIN))) {
      continue;
    }
    if (refused) {
      forget_key_mode();
    }
    // Still held: what came meanwhile acts once the guard is gone, and takes no key mode again.
    unguard_signals();
    return;
  }
}

Pauses::Pauses() = default;

Pauses::~Pauses() {
  if (reader_) {
    reader_->give_terminal_back();
  }
}

bool Pauses::wait_for_key() {
  std::cout << "Press any key to continue . . ." << std::flush;
  // Nobody sees a prompt that could not be written, so nobody would press the key.
  if (!std::cout) {
    return false;
  }
  if (isatty(STDIN_FILENO) == 1) {
    if (!reader_) {
      reader_ = std::make_unique<KeyReader>(STDIN_FILENO);
    }
    static_cast<void>(reader_->take_key_press());
  } else {
    // Piped input scripts the whole run, its keys included.
    std::cin.get();
  }
  std::cout << std::endl;
  return static_cast<bool>(std::cout);
}

void keep_own_console_open() {}
