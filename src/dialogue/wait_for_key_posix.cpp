#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <ostream>

#include "dialogue/key_split.h"
#include "dialogue/signal_guard_posix.h"
#include "dialogue/terminal_posix.h"
#include "dialogue/wait_for_key.h"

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
constexpr long kRestOfKeyNs = 100'000'000;

timespec now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

timespec later_by(timespec t, long ns) {
  t.tv_nsec += ns;
  t.tv_sec += t.tv_nsec / 1'000'000'000;
  t.tv_nsec %= 1'000'000'000;
  return t;
}

// The time from now to `deadline`, none when it has passed.
timespec left_until(const timespec& deadline) {
  const timespec t = now();
  long long ns = (static_cast<long long>(deadline.tv_sec) - t.tv_sec) * 1'000'000'000LL +
                 (deadline.tv_nsec - t.tv_nsec);
  ns = ns < 0 ? 0 : ns;
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// After a SIGCONT, others may have changed the settings while the program was stopped.
void catch_up_with_continues() {
  if (continues() != continues_seen) {
    continues_seen = continues();
    resume_key_mode();
  }
}

// The next byte the terminal has for the program: a byte, kNone when there is none yet, or kEnd
// when the terminal has hung up or cannot be read.
constexpr int kNone = -1;
constexpr int kEnd = -2;
int read_byte(int fd) {
  unsigned char byte = 0;
  const ssize_t got = read(fd, &byte, 1);
  if (got == 1) {
    return byte;
  }
  // Nothing after all, such as when a signal key emptied the queue.
  return (got == 0 || errno == EAGAIN || errno == EINTR) && terminal_alive(fd) ? kNone : kEnd;
}

// What became of reading a key in key mode, with the signals held.
enum class Got : unsigned char {
  kKey,     // a whole key
  kSignal,  // a held signal waits to act
  kLost,    // the terminal is no longer the program's to read, or no longer in key mode
  kEnd,     // the terminal's input has ended
};

Got read_key(int fd) {
  unsigned entries = key_mode_entries();
  timespec deadline = later_by(now(), kRestOfKeyNs);
  for (;;) {
    int byte = ahead;
    ahead = kNone;
    if (byte == kNone) {
      if (!owns_terminal(fd)) {
        return Got::kLost;
      }
      byte = read_byte(fd);
      if (byte == kEnd) {
        return Got::kEnd;
      }
    }
    if (byte != kNone) {
      const KeyStep step = split_byte(split, static_cast<unsigned char>(byte));
      if (step == KeyStep::kKeyBefore) {
        ahead = byte;
      }
      if (step != KeyStep::kMore) {
        return Got::kKey;
      }
      deadline = later_by(now(), kRestOfKeyNs);
      continue;
    }
    split_pause(split);
    const timespec left = left_until(deadline);
    switch (sleep_for_input(fd, split_begun(split) ? &left : nullptr)) {
      case Woke::kInput:
        break;
      case Woke::kTimeout:
        if (split_time_up(split)) {
          return Got::kKey;
        }
        break;
      case Woke::kSignal:
        return Got::kSignal;
      case Woke::kError:
        return Got::kEnd;
      case Woke::kInterrupted:
        catch_up_with_continues();
        if (!in_key_mode()) {
          return Got::kLost;
        }
        // Given back and taken again: the rest of the key has its time afresh.
        if (key_mode_entries() != entries) {
          entries = key_mode_entries();
          deadline = later_by(now(), kRestOfKeyNs);
        }
        break;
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
    if (in_key_mode()) {
      catch_up_with_continues();
    } else if (!enter_key_mode(fd)) {
      unhold_signals();
      return;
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
  if (in_key_mode() && !reach_foreground_to_change(STDIN_FILENO)) {
    forget_key_mode();
  }
  if (in_key_mode()) {
    hold_signals();
    catch_up_with_continues();
    give_back_settings();
  }
  unguard_signals();
  ahead = kNone;
}

void hold_lone_console() {}
