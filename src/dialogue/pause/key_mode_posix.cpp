#include "dialogue/pause/key_mode_posix.h"

// POSIX declares the signal functions in <signal.h>, which <csignal> need not take in.
#include <signal.h>  // NOLINT(modernize-deprecated-headers)
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "dialogue/pause/foreground_only_posix.h"

namespace {

// The terminal in key mode, and what it is to be given back. Signal handlers read it; a change
// goes to the slot not in use, which then takes over, so that none reads half of one.
struct KeyMode {
  int fd = -1;
  std::array<termios, 2> saved{};
  volatile std::sig_atomic_t slot = 0;
  volatile std::sig_atomic_t on = 0;
  volatile std::sig_atomic_t entries = 0;
};
KeyMode key_mode;

const termios& saved() { return key_mode.saved[key_mode.slot]; }

void save(const termios& settings) {
  const int next = 1 - key_mode.slot;
  key_mode.saved[next] = settings;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  key_mode.slot = next;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// What key mode sets: no line editing and no echo, and a read that returns at once (the wait
// sleeps in ppoll or pselect, and a Ctrl-Z or Ctrl-C empties the queue between the wake-up and
// the read). The signal keys stay on.
constexpr tcflag_t kKeyModeFlags = ICANON | ECHO;

termios keys_of(termios settings) {
  settings.c_lflag &= ~kKeyModeFlags;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// Sets the terminal, from the foreground only.
Act set_terminal(const termios& settings) {
  ForegroundOnly only(SIGTTOU);
  const int done = tcsetattr(key_mode.fd, TCSANOW, &settings);
  if (only.refused(done)) {
    return Act::kInBackground;
  }
  return done == 0 ? Act::kDone : Act::kFailed;
}

Act apply_key_mode() { return set_terminal(keys_of(saved())); }

}  // namespace

bool owns_terminal(int fd) {
  const int saved_errno = errno;
  const pid_t group = tcgetpgrp(fd);
  const bool owns = group == getpgrp() || (group == -1 && errno == ENOTTY);
  errno = saved_errno;
  return owns;
}

Act enter_key_mode(int fd) {
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    return Act::kFailed;
  }
  key_mode.fd = fd;
  save(found);
  // A handler may give the settings back only once they are in place.
  key_mode.on = 1;
  const Act act = apply_key_mode();
  if (act != Act::kDone) {
    key_mode.on = 0;
    return act;
  }
  key_mode.entries = key_mode.entries + 1;
  return act;
}

bool in_key_mode() { return key_mode.on != 0; }

bool key_mode_intact() {
  termios now{};
  if (key_mode.on == 0 || tcgetattr(key_mode.fd, &now) != 0) {
    return true;
  }
  return (now.c_lflag & kKeyModeFlags) == 0 && now.c_cc[VMIN] == 0 && now.c_cc[VTIME] == 0;
}

void resume_key_mode() {
  const int saved_errno = errno;
  termios now{};
  if (key_mode.fd >= 0 && owns_terminal(key_mode.fd) && tcgetattr(key_mode.fd, &now) == 0) {
    if (key_mode.on != 0) {
      // Stopped in key mode (SIGSTOP, or a stop in the background): what key mode sets is still
      // the program's own, everything else is as others left it.
      termios kept = now;
      kept.c_lflag = (now.c_lflag & ~kKeyModeFlags) | (saved().c_lflag & kKeyModeFlags);
      kept.c_cc[VMIN] = saved().c_cc[VMIN];
      kept.c_cc[VTIME] = saved().c_cc[VTIME];
      save(kept);
    } else {
      save(now);
      key_mode.on = 1;
      key_mode.entries = key_mode.entries + 1;
    }
    // Refused in the background, it is taken again once the program is continued there.
    if (apply_key_mode() == Act::kFailed) {
      key_mode.on = 0;
    }
  }
  errno = saved_errno;
}

Act restore_settings() {
  const int saved_errno = errno;
  Act act = Act::kDone;
  if (key_mode.on != 0) {
    act = owns_terminal(key_mode.fd) ? set_terminal(saved()) : Act::kInBackground;
    if (act != Act::kInBackground) {
      key_mode.on = 0;
    }
  }
  errno = saved_errno;
  return act;
}

void forget_key_mode() { key_mode.on = 0; }

unsigned key_mode_entries() { return static_cast<unsigned>(key_mode.entries); }

bool terminal_alive(int fd) {
  termios settings{};
  return tcgetattr(fd, &settings) == 0;
}
