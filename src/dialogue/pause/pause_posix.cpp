#include <langinfo.h>
// POSIX declares clock_gettime in <time.h>, which <ctime> need not take in.
#include <time.h>  // NOLINT(modernize-deprecated-headers)
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <ostream>

#include "dialogue/pause/foreground_only_posix.h"
#include "dialogue/pause/key_split.h"
#include "dialogue/pause/signal_guard_posix.h"
#include "dialogue/pause/key_mode_posix.h"
#include "dialogue/pause/pause.h"

// At a terminal the pauses read keys in key mode: no line editing and no echo. The terminal
// stays in key mode from the first pause to the end of the run, so that keys typed while a stage
// is printed are neither echoed nor edited but answer the pauses that follow, and it is given
// back before any signal acts. A key begun before a signal is still one key once the program
// goes on.

namespace {

// The key being read, kept across signals, and a byte read past the end of the last key, which
// begins the next one (-1 when none is).
KeySplit split;
int ahead = -1;

// Keys are characters of the user's encoding, as the locale names it.
bool start_split() {
  split = new_key_split(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
  return true;
}

// How many SIGCONTs the terminal's settings have been read again after.
unsigned continues_seen = 0;

// A terminal sends the bytes of one key together; a slow link may part them, for so long.
constexpr long kNsPerSecond = 1'000'000'000;
constexpr long kRestOfKeyNs = kNsPerSecond / 10;

timespec now() {
  timespec t{};
  // The monotonic clock is there on every system that builds this file.
  static_cast<void>(clock_gettime(CLOCK_MONOTONIC, &t));
  return t;
}

// When the rest of a key is due, its next byte at the latest, from now.
timespec rest_of_key_due() {
  timespec t = now();
  t.tv_nsec += kRestOfKeyNs;
  t.tv_sec += t.tv_nsec / kNsPerSecond;
  t.tv_nsec %= kNsPerSecond;
  return t;
}

// The time from now to `deadline`, none when it has passed.
timespec left_until(const timespec& deadline) {
  const timespec t = now();
  long long ns = (static_cast<long long>(deadline.tv_sec) - t.tv_sec) * kNsPerSecond +
                 (deadline.tv_nsec - t.tv_nsec);
  ns = ns < 0 ? 0 : ns;
  return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

// After a stop, others may have changed the settings; a SIGCONT says so, unless the program was
// started with it ignored or blocked, and key mode no longer in place says so then.
void catch_up_with_continues() {
  if (continues() != continues_seen || !key_mode_intact()) {
    continues_seen = continues();
    resume_key_mode();
  }
}

// What became of reading a key in key mode, with the signals held.
enum class Got : unsigned char {
  kKey,     // a whole key
  kSignal,  // a held signal waits to act
  kLost,    // the terminal is no longer the program's to read, or no longer in key mode
  kEnd,     // the terminal's input has ended
  kNone,    // nothing yet: the key goes on
};

// The byte after those of the key so far: the one kept from the last key, else one the terminal
// has now. Sets `byte` to -1 when there is none yet.
Got next_byte(int fd, int& byte) {
  byte = ahead;
  ahead = -1;
  if (byte >= 0) {
    return Got::kNone;
  }
  catch_up_with_continues();
  if (!owns_terminal(fd) || !in_key_mode()) {
    return Got::kLost;
  }
  unsigned char got = 0;
  ForegroundOnly only;
  const ssize_t count = read(fd, &got, 1);
  if (only.refused(static_cast<int>(count))) {
    return Got::kLost;
  }
  if (count == 1) {
    byte = got;
    return Got::kNone;
  }
  if (!terminal_alive(fd)) {
    return Got::kEnd;
  }
  // Nothing after all, such as when a signal key emptied the queue; or the terminal is another
  // job's now, and nothing could stop the program to wait for it.
  return count < 0 && errno == EIO ? Got::kLost : Got::kNone;
}

// What a sleep for input means for the key, whose rest has until `deadline`; after a stop in a
// handler, once key mode is back, the rest has its time afresh.
Got after_sleep(Woke woke, unsigned& entries, timespec& deadline) {
  switch (woke) {
    case Woke::kTimeout:
      return split_time_up(split) ? Got::kKey : Got::kNone;
    case Woke::kSignal:
      return Got::kSignal;
    case Woke::kError:
      return Got::kEnd;
    case Woke::kInterrupted:
      catch_up_with_continues();
      if (!in_key_mode()) {
        return Got::kLost;
      }
      if (key_mode_entries() != entries) {
        entries = key_mode_entries();
        deadline = rest_of_key_due();
      }
      return Got::kNone;
    case Woke::kInput:
      break;
  }
  return Got::kNone;
}

Got read_key(int fd) {
  unsigned entries = key_mode_entries();
  timespec deadline = rest_of_key_due();
  for (;;) {
    int byte = -1;
    Got got = next_byte(fd, byte);
    if (got == Got::kNone && byte >= 0) {
      const KeyStep step = split_byte(split, static_cast<unsigned char>(byte));
      ahead = step == KeyStep::kKeyBefore ? byte : -1;
      if (step != KeyStep::kMore) {
        return Got::kKey;
      }
      deadline = rest_of_key_due();
      continue;
    }
    if (got == Got::kNone) {
      split_pause(split);
      const timespec left = left_until(deadline);
      got =
          after_sleep(sleep_for_input(fd, split_begun(split) ? &left : nullptr), entries, deadline);
    }
    if (got != Got::kNone) {
      return got;
    }
  }
}

// Takes one key press at the terminal `fd`, giving the terminal back before any signal acts.
void take_key_press(int fd) {
  for (;;) {
    // A background job that nothing can stop gets no key: the pause passes.
    if (!reach_foreground_to_read(fd)) {
      return;
    }
    hold_signals();
    const Act entered = in_key_mode() ? Act::kDone : enter_key_mode(fd);
    if (entered != Act::kDone) {
      unhold_signals();
      if (entered == Act::kFailed) {
        return;
      }
      continue;
    }
    const Got got = read_key(fd);
    if (got == Got::kSignal) {
      give_back_settings();
      release_signals();
    } else if (got == Got::kEnd) {
      give_back_settings();
    }
    unhold_signals();
    if (got == Got::kKey || got == Got::kEnd) {
      return;
    }
    // Lost to another job: the settings wait to be given back until the program is in the
    // foreground again, and are left to whoever holds the terminal when nothing can stop it.
    if (got == Got::kLost && in_key_mode() && !reach_foreground_to_change(fd)) {
      forget_key_mode();
      return;
    }
  }
}

}  // namespace

void wait_for_key() {
  std::cout << "Press any key to continue . . ." << std::flush;
  // Nobody sees a prompt that could not be written, so nobody would press the key.
  if (!std::cout) {
    return;
  }
  if (isatty(STDIN_FILENO) == 1) {
    static const bool split_ready = start_split();
    static_cast<void>(split_ready);
    take_key_press(STDIN_FILENO);
  } else {
    // Piped input scripts the whole run, its keys included.
    std::cin.get();
  }
  std::cout << std::endl;
}

void give_terminal_back() {
  // From the background the settings may not be given back: the program stops until it is in
  // the foreground again, or leaves them when nothing can stop it.
  while (in_key_mode()) {
    if (!reach_foreground_to_change(STDIN_FILENO)) {
      forget_key_mode();
      break;
    }
    hold_signals();
    catch_up_with_continues();
    // Still held: what came meanwhile acts once the guard is gone, and takes no key mode again.
    if (give_back_settings() != Act::kInBackground) {
      break;
    }
    unhold_signals();
  }
  unguard_signals();
  ahead = -1;
}

void hold_lone_console() {}
