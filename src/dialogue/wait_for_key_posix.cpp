#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <iostream>

#include "dialogue/wait_for_key.h"

// The wait at a terminal changes the terminal's settings for as long as it reads a key, and
// must give them back whatever happens meanwhile. So, as in readpassphrase(3):
// - the signals that would end or stop the program are blocked for the whole wait and let
//   through only while it sleeps for input, to a handler that merely records them;
// - every change of the terminal is made with them blocked;
// - once the terminal is given back and the old actions are in place, a recorded signal is sent
//   again, to end or stop the program as it would have without the wait.
// After a stop the wait starts over, but only in the terminal's foreground.

namespace {

// ---- The signal guard ----

// Which signals came during the wait, by number: a flag is all that a handler may safely set.
std::array<volatile std::sig_atomic_t, NSIG> recorded;

extern "C" void record_signal(int sig) { recorded[sig] = 1; }

bool is_stop(int sig) { return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }

// The signals that end or stop the program by default and that the wait therefore catches.
sigset_t caught_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGPIPE, SIGUSR1, SIGUSR2,
                        SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGTSTP, SIGTTIN, SIGTTOU}) {
    sigaddset(&set, sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    sigaddset(&set, sig);
  }
  return set;
}

struct Guard {
  sigset_t caught;                                // what the wait catches and blocks
  sigset_t open;                                  // the mask while it sleeps for input
  std::array<struct sigaction, NSIG> previous{};  // the actions to put back
};

// Blocks the caught signals and points them at record_signal, except those the program was
// started to ignore, which stay ignored.
void raise_guard(Guard& guard) {
  guard.caught = caught_signals();
  sigprocmask(SIG_BLOCK, &guard.caught, &guard.open);
  struct sigaction recorder {};
  recorder.sa_handler = record_signal;
  sigfillset(&recorder.sa_mask);
  // No SA_RESTART: a recorded signal must end the sleep for input.
  recorder.sa_flags = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    recorded[sig] = 0;
    if (sigismember(&guard.caught, sig) != 1) {
      continue;
    }
    sigaction(sig, nullptr, &guard.previous[sig]);
    if (guard.previous[sig].sa_handler != SIG_IGN) {
      sigaction(sig, &recorder, nullptr);
    }
  }
}

bool any_recorded() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (recorded[sig] != 0) {
      return true;
    }
  }
  return false;
}

// Puts the old actions back and unblocks, then sends each recorded signal again; one that ends
// the program does not return, and a stop returns once the program is continued.
void lower_guard(const Guard& guard) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&guard.caught, sig) == 1) {
      sigaction(sig, &guard.previous[sig], nullptr);
    }
  }
  sigprocmask(SIG_SETMASK, &guard.open, nullptr);
  // The signals that end the program go first: a stop would only delay them.
  for (const bool stops : {false, true}) {
    for (int sig = 1; sig < NSIG; ++sig) {
      if (recorded[sig] != 0 && is_stop(sig) == stops) {
        static_cast<void>(std::raise(sig));
      }
    }
  }
}

// ---- The terminal ----

// True when the program may change the terminal: it is in its foreground process group, or the
// terminal is not its controlling terminal, where job control does not apply.
bool owns_terminal(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group == getpgrp() || (group == -1 && errno == ENOTTY);
}

// Returns once the program owns the terminal, after the stops that any background job meets when
// it touches its terminal; false when no stop can come (an orphaned job, or SIGTTOU ignored).
bool reach_foreground(int fd) {
  if (owns_terminal(fd)) {
    return true;
  }
  // Waiting for output to drain changes nothing, yet stops a background job like a write would;
  // the kernel lets it return only once the job owns the terminal, or never can.
  while (tcdrain(fd) != 0 && errno == EINTR) {
  }
  return owns_terminal(fd);
}

// The settings for reading one key: no line editing and no echo, the signal keys still on. A
// read returns at once, with or without a byte: the wait sleeps in pselect, where signals get
// through, and a Ctrl-Z or Ctrl-C empties the queue between the wake-up and the read.
termios key_mode(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// False once the terminal has hung up.
bool is_alive(int fd) {
  termios settings{};
  return tcgetattr(fd, &settings) == 0;
}

// ---- The key reader ----

// What a read gave: a byte, nothing in time, a signal first (the wait must start over), or the
// end of the terminal's input.
enum class Got { kByte, kNothing, kInterrupted, kEnd };

// Sleeps until a byte of `fd` arrives, at most `limit` (forever when null), with the caught
// signals let through; takes the byte, or says why there is none.
Got next_byte(int fd, const timespec* limit, const sigset_t& open, unsigned char& byte) {
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    const int ready = pselect(fd + 1, &readable, nullptr, nullptr, limit, &open);
    if (ready > 0) {
      const ssize_t got = read(fd, &byte, 1);
      if (got == 1) {
        return Got::kByte;
      }
      // Nothing after all: a signal key emptied the queue, and its signal is pending.
      if ((got == 0 || errno == EAGAIN || errno == EINTR) && is_alive(fd)) {
        continue;
      }
      return Got::kEnd;
    }
    if (ready == 0) {
      return Got::kNothing;
    }
    if (errno != EINTR) {
      return Got::kEnd;
    }
    if (any_recorded()) {
      return Got::kInterrupted;
    }
  }
}

constexpr int kEsc = 0x1b;
// A terminal sends the bytes of one key together; only after a lone Esc does this time run out.
constexpr timespec kRestOfKey = {0, 100'000'000};

// The next byte of the key being read, or -1 when none comes in time or a signal comes first.
int rest_byte(int fd, const sigset_t& open) {
  unsigned char byte = 0;
  return next_byte(fd, &kRestOfKey, open, byte) == Got::kByte ? byte : -1;
}

// How many bytes follow `lead` in a UTF-8 character.
int continuation_bytes(int lead) {
  constexpr int kTwo = 0xc2;
  constexpr int kThree = 0xe0;
  constexpr int kFour = 0xf0;
  constexpr int kPast = 0xf5;
  if (lead >= kTwo && lead < kThree) {
    return 1;
  }
  if (lead >= kThree && lead < kFour) {
    return 2;
  }
  return lead >= kFour && lead < kPast ? 3 : 0;
}

bool is_continuation(int byte) {
  constexpr int kMask = 0xc0;
  constexpr int kTag = 0x80;
  return byte >= 0 && (byte & kMask) == kTag;
}

// Takes the rest of a CSI sequence after its Esc [: parameter and intermediate bytes, then one
// final byte.
void take_rest_of_csi(int fd, const sigset_t& open) {
  int byte = rest_byte(fd, open);
  // The Linux console's F1 to F5 are Esc [ [ and a letter.
  if (byte == '[') {
    rest_byte(fd, open);
    return;
  }
  while (byte >= ' ' && byte <= '?') {
    byte = rest_byte(fd, open);
  }
}

// Takes the bytes that complete the key begun by `byte`: a UTF-8 character, CSI (Esc [ ...),
// SS3 (Esc O and one byte), or Alt with a key (Esc and that key). A byte that cannot continue the
// key ends it; what comes after the key stays queued.
void take_rest_of_key(int fd, int byte, const sigset_t& open) {
  while (byte == kEsc) {
    byte = rest_byte(fd, open);  // -1 after a lone Esc
    if (byte == '[') {
      take_rest_of_csi(fd, open);
      return;
    }
    if (byte == 'O') {
      rest_byte(fd, open);
      return;
    }
  }
  for (int more = continuation_bytes(byte); more > 0 && is_continuation(rest_byte(fd, open));
       --more) {
  }
}

// Waits for one key at the terminal `fd`, which the program owns, with the guard raised.
Got take_key(int fd, const sigset_t& open) {
  unsigned char byte = 0;
  const Got got = next_byte(fd, nullptr, open, byte);
  if (got == Got::kByte) {
    take_rest_of_key(fd, byte, open);
  }
  return got;
}

// ---- The wait ----

// Takes a key in key mode, with the guard raised, and gives the terminal its settings back.
Got take_key_in_key_mode(int fd, const sigset_t& open) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    return Got::kEnd;
  }
  // Lost to another job since the foreground was reached: wait again once it is back.
  if (!owns_terminal(fd)) {
    return Got::kInterrupted;
  }
  const termios keys = key_mode(saved);
  if (tcsetattr(fd, TCSANOW, &keys) != 0) {
    return Got::kEnd;
  }
  const Got got = take_key(fd, open);
  tcsetattr(fd, TCSANOW, &saved);
  return got;
}

// Takes one key press at the terminal `fd`, giving the terminal back before any signal acts.
void take_key_press(int fd) {
  Got got = Got::kInterrupted;
  // A key taken before a stop still answers this wait; a stop before any key does not.
  while (got == Got::kInterrupted && reach_foreground(fd)) {
    Guard guard;
    raise_guard(guard);
    got = take_key_in_key_mode(fd, guard.open);
    lower_guard(guard);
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
    take_key_press(STDIN_FILENO);
  } else {
    // Piped input scripts the whole run, its keys included.
    std::cin.get();
  }
  std::cout << std::endl;
}
