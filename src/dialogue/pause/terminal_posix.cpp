#include "dialogue/pause/terminal_posix.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

#include "dialogue/pause/foreground_only_posix.h"
#include "dialogue/pause/outcome_posix.h"
#include "dialogue/pause/signal_posix.h"

namespace {

using Kind = Outcome::Kind;

// Key mode, the one place that says what it is: no line editing and no echo, and a read that
// returns at once, since the wait sleeps in ppoll or pselect and a signal key may empty the queue
// before the read. Each row is a field of the settings and the flags that key mode clears in it.
struct Cleared {
  tcflag_t termios::*field = nullptr;
  tcflag_t flags = 0;
};
constexpr std::array<Cleared, 1> kCleared{{{&termios::c_lflag, ICANON | ECHO}}};
constexpr std::array<int, 2> kZeroed{VMIN, VTIME};  // the control characters set to 0

termios keys_of(termios settings) {
  for (const Cleared& cleared : kCleared) {
    settings.*cleared.field &= ~cleared.flags;
  }
  for (const int at : kZeroed) {
    settings.c_cc[at] = 0;
  }
  return settings;
}

// `now` with `found`'s own where key mode sets the settings: what others changed, and the rest.
termios others_over(termios now, const termios& found) {
  for (const Cleared& cleared : kCleared) {
    now.*cleared.field =
        (now.*cleared.field & ~cleared.flags) | (found.*cleared.field & cleared.flags);
  }
  for (const int at : kZeroed) {
    now.c_cc[at] = found.c_cc[at];
  }
  return now;
}

}  // namespace

bool Terminal::is_key_mode(const termios& settings) {
  return std::all_of(kCleared.begin(), kCleared.end(),
                     [&](const Cleared& cleared) {
                       return (settings.*cleared.field & cleared.flags) == 0;
                     }) &&
         std::all_of(kZeroed.begin(), kZeroed.end(),
                     [&](int at) { return settings.c_cc[at] == 0; });
}

// True also when it cannot say (not the controlling terminal, or hung up): the act then tells.
bool Terminal::owned() const {
  const int saved_errno = errno;
  const pid_t group = tcgetpgrp(fd_);
  errno = saved_errno;
  return group == getpgrp() || group == -1;
}

// What an error of an act or a read means. EIO is a hang-up in the foreground, and in the
// background the refusal of an orphaned job, which nothing could stop; ENOTTY, no terminal any
// more; EINTR and EAGAIN, nothing yet; any other ends the wait with it, such as EBADF for a
// terminal that is open for writing only.
Outcome Terminal::failure(int error) const {
  if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
    return {Kind::kNothingYet};
  }
  if (error == EIO) {
    return {owned() ? Kind::kEndOfInput : Kind::kUnstoppable};
  }
  return error == ENOTTY ? Outcome{Kind::kEndOfInput} : Outcome{Kind::kFailed, error};
}

void Terminal::save(const termios& settings) {
  const int next = 1 - slot_;
  saved_[next] = settings;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot_ = next;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

Outcome Terminal::set(const termios& settings) const {
  ForegroundOnly only(SIGTTOU);
  const int done = tcsetattr(fd_, TCSANOW, &settings);
  if (only.refused(done)) {
    return {Kind::kBackground};
  }
  return done == 0 ? Outcome{Kind::kDone} : failure(errno);
}

Outcome Terminal::apply_key_mode() const { return set(keys_of(saved())); }

Outcome Terminal::enter_key_mode() {
  termios found{};
  if (tcgetattr(fd_, &found) != 0) {
    return failure(errno);
  }
  save(found);
  // A handler may restore the settings only once they are in place.
  on_ = 1;
  const Outcome act = apply_key_mode();
  if (act.kind != Kind::kDone) {
    on_ = 0;
    return act;
  }
  entries_ = entries_ + 1;
  return act;
}

bool Terminal::key_mode_intact() const {
  termios now{};
  if (on_ == 0 || tcgetattr(fd_, &now) != 0) {
    return true;
  }
  return is_key_mode(now);
}

void Terminal::resume_key_mode() {
  const int saved_errno = errno;
  termios now{};
  if (entries_ != 0 && owned() && tcgetattr(fd_, &now) == 0) {
    if (on_ != 0) {
      // Stopped in key mode: what key mode sets is still the program's own.
      save(others_over(now, saved()));
    } else {
      save(now);
      on_ = 1;
    }
    // Refused in the background, or interrupted, it is taken again when the program goes on.
    const Kind act = apply_key_mode().kind;
    if (act != Kind::kDone && act != Kind::kBackground && act != Kind::kNothingYet) {
      on_ = 0;
    }
    // Key mode taken again is entered anew, as after a handled stop: a key has its time afresh.
    if (act == Kind::kDone) {
      entries_ = entries_ + 1;
    }
  }
  errno = saved_errno;
}

Outcome Terminal::restore_settings() {
  const int saved_errno = errno;
  Outcome act{Kind::kDone};
  if (on_ != 0) {
    // Not even tried from the background: the kernel would stop the whole group, as a pipeline.
    act = owned() ? set(saved()) : Outcome{Kind::kBackground};
    if (act.kind != Kind::kBackground && act.kind != Kind::kNothingYet) {
      on_ = 0;
    }
  }
  errno = saved_errno;
  return act;
}

Outcome Terminal::read_byte(unsigned char& byte) const {
  ForegroundOnly only(SIGTTIN);
  const ssize_t count = read(fd_, &byte, 1);
  if (only.refused(count)) {
    return {Kind::kBackground};
  }
  if (count == 1) {
    return {Kind::kDone};
  }
  if (count < 0) {
    return failure(errno);
  }
  // Nothing yet; or the end of a terminal that has hung up, whose settings are gone too.
  termios settings{};
  return tcgetattr(fd_, &settings) == 0 ? Outcome{Kind::kNothingYet} : failure(errno);
}
