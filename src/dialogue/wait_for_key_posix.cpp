// POSIX declares the signal functions in <signal.h>, which <csignal> need not take in.
#include <signal.h>  // NOLINT(modernize-deprecated-headers)
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <cwchar>
#include <iostream>
#include <ostream>

#if __has_include(<sys/signalfd.h>) && !defined(POSL_WITHOUT_SIGNALFD)
#include <sys/signalfd.h>
#define POSL_HAVE_SIGNALFD 1
#endif

#include "dialogue/wait_for_key.h"

// At a terminal the pauses read keys in key mode: no line editing and no echo. The terminal
// stays in key mode from the first pause to the end of the run, so that keys typed while a stage
// is printed are neither echoed nor edited but answer the pauses that follow, and it must be
// given back whatever happens meanwhile. So, as in readpassphrase(3):
// - while the terminal is in key mode, the signals that would end or stop the program are held
//   back; the wait wakes on them, gives the terminal back, and only then lets them act, in the
//   order in which the kernel would have delivered them;
// - every change of the terminal is made with them held, and only in the terminal's foreground;
// - a fault signal cannot wait: its handler gives the terminal back and lets it act at once.
// Where the kernel can say that a signal is pending (Linux's signalfd), held signals stay pending
// in the kernel, which also drops a stop that a SIGCONT has cancelled. Elsewhere a handler
// records them, and they are sent again once the terminal is back; defining
// POSL_WITHOUT_SIGNALFD tries that way on Linux.

namespace {

// ---- The terminal ----

// The terminal in key mode, and what it is to be given back; read by the fault handler.
struct KeyMode {
  int fd = -1;
  termios saved{};
  volatile std::sig_atomic_t on = 0;
};
KeyMode key_mode;

// True when the program may read or change the terminal: it is in its foreground process group,
// or the terminal is not its controlling terminal, where job control does not apply.
bool owns_terminal(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group == getpgrp() || (group == -1 && errno == ENOTTY);
}

// Returns once the program owns the terminal, after the stops (SIGTTOU) that a background job
// meets when it would change its terminal; false when no stop can come (SIGTTOU ignored or
// blocked, or an orphaned job). Waiting for output to drain counts as a change, and changes
// nothing; the kernel lets it return only in the foreground or when it cannot stop the job.
bool reach_foreground_to_change(int fd) {
  while (!owns_terminal(fd) && tcdrain(fd) != 0 && errno == EINTR) {
  }
  return owns_terminal(fd);
}

// The same for a job that wants to read its terminal: it stops as a background reader does
// (SIGTTIN), and failing that as one that changes it. A read of no bytes takes nothing.
bool reach_foreground_to_read(int fd) {
  char none = 0;
  while (!owns_terminal(fd) && read(fd, &none, 0) < 0 && errno == EINTR) {
  }
  return reach_foreground_to_change(fd);
}

// The settings for reading keys: no line editing and no echo, the signal keys still on. A read
// returns at once, with or without a byte: the wait sleeps in pselect, and a Ctrl-Z or Ctrl-C
// empties the queue between the wake-up and the read.
termios keys_of(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// Puts the terminal in key mode, as its saved settings would have it; false when it cannot.
bool apply_key_mode() {
  const termios keys = keys_of(key_mode.saved);
  return tcsetattr(key_mode.fd, TCSANOW, &keys) == 0;
}

// Saves the settings of `fd` and puts it in key mode; false, changing nothing, when it is no
// terminal any more.
bool enter_key_mode(int fd) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    return false;
  }
  key_mode.fd = fd;
  key_mode.saved = saved;
  // The fault handler may look only once the settings it would put back are in place.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  key_mode.on = 1;
  if (!apply_key_mode()) {
    key_mode.on = 0;
    return false;
  }
  return true;
}

// Gives the terminal the settings that key mode was made from.
void restore_settings() {
  tcsetattr(key_mode.fd, TCSANOW, &key_mode.saved);
  key_mode.on = 0;
}

// False once the terminal has hung up.
bool is_alive(int fd) {
  termios settings{};
  return tcgetattr(fd, &settings) == 0;
}

// ---- The signal guard ----

// Whether the default action of `sig` ends the program or stops it, so that the wait must hold
// it back; false also for the two that nothing can catch.
bool ends_or_stops(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
#ifdef SIGINFO
    case SIGINFO:
#endif
#ifdef SIGTHR
    case SIGTHR:
#endif
#ifdef SIGLIBRT
    case SIGLIBRT:
#endif
      return false;
    default:
      return true;
  }
}

// The signals of a fault in the program itself: they cannot be held back, as the kernel ends a
// program that faults with them blocked, and a handler that returns meets the fault again.
bool is_fault(int sig) {
  switch (sig) {
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGSYS:
#ifdef SIGEMT
    case SIGEMT:
#endif
      return true;
    default:
      return false;
  }
}

// Which held signals came, by number, where no signalfd tells; and whether a SIGCONT came. A
// flag is all that these handlers set.
std::array<volatile std::sig_atomic_t, NSIG> recorded;
volatile std::sig_atomic_t continued = 0;

extern "C" void record_signal(int sig) { recorded[sig] = 1; }

extern "C" void record_continue(int /*sig*/) {
  continued = 1;
  // As the kernel does with a pending stop: a SIGCONT cancels a stop not yet acted on.
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    recorded[stop] = 0;
  }
}

// True when the signal was sent by a process, not raised by a fault of the program's own.
bool was_sent(const siginfo_t* info) {
#ifdef SI_TKILL
  if (info->si_code == SI_TKILL) {
    return true;
  }
#endif
  return info->si_code == SI_USER || info->si_code == SI_QUEUE;
}

// Gives the terminal back at once, then lets the fault act: a real one strikes again when the
// handler returns, a sent one is sent again. The action is the default one by then.
// cppcheck-suppress constParameterCallback ; the signature is the one sigaction calls
extern "C" void give_back_and_fall(int sig, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  if (key_mode.on != 0 && owns_terminal(key_mode.fd)) {
    tcsetattr(key_mode.fd, TCSANOW, &key_mode.saved);
  }
  if (was_sent(info)) {
    static_cast<void>(std::raise(sig));
  }
  errno = saved_errno;
}

// The guard over the signals while the terminal is in key mode.
struct Guard {
  sigset_t held;    // the signals held back
  sigset_t open;    // the mask while the wait sleeps for input, where the handlers may run
  sigset_t before;  // the mask to put back
  std::array<struct sigaction, NSIG> previous{};  // the actions to put back
  std::array<bool, NSIG> changed{};               // which signals have an action of the guard's
  int pending = -1;  // a signalfd: readable while a held signal is pending
};
Guard guard;

// True when the guard leaves `sig` as it is: the program was started with it ignored or blocked,
// or the system keeps it for itself. Notes its action, to be put back.
bool left_as_it_is(int sig) {
  return sigaction(sig, nullptr, &guard.previous[sig]) != 0 ||
         sigismember(&guard.before, sig) == 1 || guard.previous[sig].sa_handler == SIG_IGN;
}

// The action of `sig` becomes `action`, unless the guard leaves it as it is; true when it changed.
bool take_over(int sig, const struct sigaction& action) {
  guard.changed[sig] = !left_as_it_is(sig) && sigaction(sig, &action, nullptr) == 0;
  return guard.changed[sig];
}

// Holds back the signals that end or stop the program and points the others at the guard's
// handlers, except those that the program was started to ignore or to block, which stay so.
void hold_signals() {
  sigprocmask(SIG_BLOCK, nullptr, &guard.before);
  struct sigaction recorder {};
  recorder.sa_handler = record_signal;
  sigfillset(&recorder.sa_mask);
  // No SA_RESTART: a recorded signal must end the sleep for input.
  struct sigaction on_continue = recorder;
  on_continue.sa_handler = record_continue;
  struct sigaction on_fault {};
  on_fault.sa_sigaction = give_back_and_fall;
  sigemptyset(&on_fault.sa_mask);
  on_fault.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;

  sigemptyset(&guard.held);
  sigset_t caught;
  sigemptyset(&caught);
  for (int sig = 1; sig < NSIG; ++sig) {
    recorded[sig] = 0;
    guard.changed[sig] = false;
    if (sig == SIGCONT) {
      if (take_over(sig, on_continue)) {
        sigaddset(&caught, sig);
      }
    } else if (is_fault(sig)) {
      take_over(sig, on_fault);
    } else if (ends_or_stops(sig) && !left_as_it_is(sig)) {
      sigaddset(&guard.held, sig);
      sigaddset(&caught, sig);
    }
  }
  continued = 0;
  sigprocmask(SIG_BLOCK, &caught, nullptr);
  guard.open = guard.before;
#ifdef POSL_HAVE_SIGNALFD
  guard.pending = signalfd(-1, &guard.held, SFD_NONBLOCK | SFD_CLOEXEC);
#endif
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&guard.held, sig) == 1) {
      if (guard.pending >= 0) {
        // They stay blocked even while the wait sleeps: the kernel keeps them, in order.
        sigaddset(&guard.open, sig);
      } else {
        take_over(sig, recorder);
      }
    }
  }
}

// The lowest-numbered signal of `set` that is pending, which the kernel delivers first; 0 when
// none is.
int first_pending(const sigset_t& set) {
  sigset_t pending;
  sigpending(&pending);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&set, sig) == 1 && sigismember(&pending, sig) == 1) {
      return sig;
    }
  }
  return 0;
}

// Puts the old actions back and lets the held signals act, as the kernel would have delivered
// them: each recorded one is sent again while still blocked, and the pending ones are unblocked
// one at a time, first first, so that none that comes meanwhile overtakes them. One that ends the
// program does not return, and a stop returns once the program is continued.
void release_signals() {
  if (guard.pending >= 0) {
    close(guard.pending);
    guard.pending = -1;
  }
  // A SIGCONT from now on cancels a recorded stop: in the handler until the stop is sent again,
  // then in the kernel, which drops a pending stop when a SIGCONT comes.
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, SIGCONT);
  if (guard.changed[SIGCONT]) {
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
  }
  // Sent as they came, to the process; raise() would block every signal, a SIGCONT too, while
  // it sends, and the stop it sends would then drop that SIGCONT.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (recorded[sig] != 0) {
      kill(getpid(), sig);
    }
  }
  for (int sig = 1; sig < NSIG; ++sig) {
    if (guard.changed[sig]) {
      sigaction(sig, &guard.previous[sig], nullptr);
    }
  }
  sigset_t still = guard.held;
  for (int sig = first_pending(still); sig != 0; sig = first_pending(still)) {
    sigdelset(&still, sig);
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
  }
  sigprocmask(SIG_SETMASK, &guard.before, nullptr);
}

// True when a held signal has come since the signals were held.
bool held_signal_came() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (recorded[sig] != 0) {
      return true;
    }
  }
  return guard.pending >= 0 && first_pending(guard.held) != 0;
}

// Gives the terminal back, then lets the held signals act. From the background the settings may
// not be touched: there the signals act first, and the program then stops until it is back in
// the foreground, or leaves the settings alone when nothing can stop it.
void give_back(int fd) {
  if (!owns_terminal(fd)) {
    release_signals();
    if (!reach_foreground_to_change(fd)) {
      key_mode.on = 0;
      return;
    }
    hold_signals();
  }
  restore_settings();
  release_signals();
}

// ---- The key reader ----

// What a sleep for input ended with.
enum class Woke : std::uint8_t { kInput, kTimeout, kSignal, kContinued, kError };

// Sleeps until `fd` has input, at most `limit` (forever when null), or until a signal comes.
// A SIGCONT is news until the key reader has looked at the terminal again.
Woke sleep_for_input(int fd, const timespec* limit) {
  if (held_signal_came()) {
    return Woke::kSignal;
  }
  if (continued != 0) {
    return Woke::kContinued;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  int top = fd;
  if (guard.pending >= 0) {
    FD_SET(guard.pending, &readable);
    top = guard.pending > top ? guard.pending : top;
  }
  const int ready = pselect(top + 1, &readable, nullptr, nullptr, limit, &guard.open);
  if (ready < 0 && errno != EINTR) {
    return Woke::kError;
  }
  if (held_signal_came()) {
    return Woke::kSignal;
  }
  if (continued != 0) {
    return Woke::kContinued;
  }
  if (ready == 0) {
    return Woke::kTimeout;
  }
  return ready > 0 && FD_ISSET(fd, &readable) ? Woke::kInput : Woke::kTimeout;
}

// A byte read past the end of a key: the first byte of the next one, or -1.
int ahead = -1;

// Leaves `byte` for the next key to begin with (nothing when -1).
void keep_for_next_key(int byte) { ahead = byte; }

constexpr int kEsc = 0x1b;
// A terminal sends the bytes of one key together; only after a lone Esc does this time run out.
constexpr timespec kRestOfKey = {0, 100'000'000};

// The next byte of the key being read, or -1 when none comes in time, a signal comes first, or
// the terminal is no longer the program's to read.
int rest_byte(int fd) {
  unsigned char byte = 0;
  if (sleep_for_input(fd, &kRestOfKey) != Woke::kInput || !owns_terminal(fd) ||
      read(fd, &byte, 1) != 1) {
    return -1;
  }
  return byte;
}

bool is_in(int byte, int low, int high) { return byte >= low && byte <= high; }

// The bytes of an escape sequence: parameters and intermediates, then the one that ends it.
bool continues_sequence(int byte) { return is_in(byte, ' ', '?'); }
bool ends_sequence(int byte) { return is_in(byte, '@', '~'); }

// Takes the rest of a character of the user's encoding that begins with `first`.
void take_rest_of_character(int fd, int first) {
  constexpr auto kInvalid = static_cast<std::size_t>(-1);
  constexpr auto kIncomplete = static_cast<std::size_t>(-2);
  std::mbstate_t state{};
  char byte = static_cast<char>(first);
  std::size_t got = std::mbrtowc(nullptr, &byte, 1, &state);
  while (got == kIncomplete) {
    const int next = rest_byte(fd);
    if (next < 0) {
      return;
    }
    byte = static_cast<char>(next);
    got = std::mbrtowc(nullptr, &byte, 1, &state);
    if (got == kInvalid) {
      keep_for_next_key(next);
    }
  }
}

// Takes the rest of a CSI sequence after its Esc [: parameter and intermediate bytes, then one
// final byte. The Linux console's F1 to F5 are Esc [ [ and a letter.
void take_rest_of_csi(int fd) {
  int byte = rest_byte(fd);
  if (byte == '[') {
    byte = rest_byte(fd);
    if (!is_in(byte, 'A', 'E')) {
      keep_for_next_key(byte);
    }
    return;
  }
  while (continues_sequence(byte)) {
    byte = rest_byte(fd);
  }
  if (!ends_sequence(byte)) {
    keep_for_next_key(byte);
  }
}

// Takes the bytes that complete the key begun by `first`: a character of the user's encoding,
// CSI (Esc [ ...), SS3 (Esc O and one byte), or Alt with a key (Esc and that key). A byte that
// cannot continue the key starts the next one.
void take_rest_of_key(int fd, int first) {
  if (first != kEsc) {
    take_rest_of_character(fd, first);
    return;
  }
  int byte = rest_byte(fd);  // -1 after a lone Esc
  // Alt with a key that sends an escape sequence of its own: Esc and that sequence.
  while (byte == kEsc) {
    byte = rest_byte(fd);
  }
  if (byte == '[') {
    take_rest_of_csi(fd);
  } else if (byte == 'O') {
    byte = rest_byte(fd);
    if (!ends_sequence(byte)) {
      keep_for_next_key(byte);
    }
  } else if (byte >= 0) {
    take_rest_of_character(fd, byte);
  }
}

// What became of the wait for a key in key mode: a key; a signal, or the terminal taken by
// another job, after which the terminal is to be given back and the wait to start over; or the
// end of the terminal's input.
enum class Got : std::uint8_t { kKey, kInterrupted, kEnd };

// Waits for one key at the terminal `fd`, in key mode with the signals held.
Got next_key(int fd) {
  for (;;) {
    int first = ahead;
    ahead = -1;
    if (first < 0) {
      switch (sleep_for_input(fd, nullptr)) {
        case Woke::kSignal:
          return Got::kInterrupted;
        case Woke::kError:
          return Got::kEnd;
        case Woke::kTimeout:
          continue;
        case Woke::kContinued:
          // Others may have taken the terminal while the program was stopped.
          continued = 0;
          if (!owns_terminal(fd)) {
            return Got::kInterrupted;
          }
          // After a stop others may have changed the settings.
          apply_key_mode();
          continue;
        case Woke::kInput:
          break;
      }
      if (!owns_terminal(fd)) {
        return Got::kInterrupted;
      }
      unsigned char byte = 0;
      const ssize_t got = read(fd, &byte, 1);
      if (got != 1) {
        // Nothing after all: a signal key emptied the queue, and its signal is pending.
        if ((got == 0 || errno == EAGAIN || errno == EINTR) && is_alive(fd)) {
          continue;
        }
        return Got::kEnd;
      }
      first = byte;
    }
    take_rest_of_key(fd, first);
    return Got::kKey;
  }
}

// ---- The wait ----

// Takes one key press at the terminal `fd`, giving the terminal back before any signal acts.
void take_key_press(int fd) {
  // Keys are characters of the user's encoding.
  static const bool in_users_encoding = std::setlocale(LC_CTYPE, "") != nullptr;
  static_cast<void>(in_users_encoding);
  for (;;) {
    if (key_mode.on == 0) {
      // A background job that nothing can stop gets no key: the pause passes.
      if (!reach_foreground_to_read(fd)) {
        return;
      }
      hold_signals();
      if (!enter_key_mode(fd)) {
        release_signals();
        return;
      }
    }
    const Got got = next_key(fd);
    if (got == Got::kKey) {
      return;
    }
    // A stop before any key does not answer this wait: it starts over once continued.
    give_back(fd);
    if (got == Got::kEnd) {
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
    take_key_press(STDIN_FILENO);
  } else {
    // Piped input scripts the whole run, its keys included.
    std::cin.get();
  }
  std::cout << std::endl;
}

void give_terminal_back() {
  if (key_mode.on != 0) {
    give_back(key_mode.fd);
  }
  ahead = -1;
}

void hold_lone_console() {}
