#include "dialogue/pause/terminal_posix.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "dialogue/pause/foreground_only_posix.h"
#include "dialogue/pause/outcome_posix.h"
#include "dialogue/pause/signal_posix.h"

namespace {

using Kind = Outcome::Kind;

// Key mode: no line editing and no echo, and a read that returns at once, since the wait sleeps
// in ppoll or pselect and a signal key may empty the queue before the read.
constexpr tcflag_t kKeyModeFlags = ICANON | ECHO;

termios keys_of(termios settings) {
  settings.c_lflag &= ~kKeyModeFlags;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return settings;
}

}  // namespace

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
  return (now.c_lflag & kKeyModeFlags) == 0 && now.c_cc[VMIN] == 0 && now.c_cc[VTIME] == 0;
}

void Terminal::resume_key_mode() {
  const int saved_errno = errno;
  termios now{};
  if (entries_ != 0 && owned() && tcgetattr(fd_, &now) == 0) {
    if (on_ != 0) {
      // Stopped in key mode: what key mode sets is still the program's own.
      termios kept = now;
      kept.c_lflag = (now.c_lflag & ~kKeyModeFlags) | (saved().c_lflag & kKeyModeFlags);
      kept.c_cc[VMIN] = saved().c_cc[VMIN];
      kept.c_cc[VTIME] = saved().c_cc[VTIME];
      save(kept);
    } else {
      save(now);
      on_ = 1;
      entries_ = entries_ + 1;
    }
    // Refused in the background, or interrupted, it is taken again when the program goes on.
    const Kind act = apply_key_mode().kind;
    if (act != Kind::kDone && act != Kind::kBackground && act != Kind::kNothingYet) {
      on_ = 0;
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
