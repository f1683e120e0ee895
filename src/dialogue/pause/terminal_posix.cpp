#include "dialogue/pause/terminal_posix.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "dialogue/pause/foreground_only_posix.h"
#include "dialogue/pause/signal_posix.h"

namespace {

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

void Terminal::save(const termios& settings) {
  const int next = 1 - slot_;
  saved_[next] = settings;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot_ = next;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

Terminal::Act Terminal::set(const termios& settings) const {
  ForegroundOnly only(SIGTTOU);
  const int done = tcsetattr(fd_, TCSANOW, &settings);
  if (only.refused(done)) {
    return Act::kInBackground;
  }
  return done == 0 ? Act::kDone : Act::kFailed;
}

Terminal::Act Terminal::apply_key_mode() const { return set(keys_of(saved())); }

Terminal::Act Terminal::enter_key_mode() {
  termios found{};
  if (tcgetattr(fd_, &found) != 0) {
    return Act::kFailed;
  }
  save(found);
  // A handler may give the settings back only once they are in place.
  on_ = 1;
  const Act act = apply_key_mode();
  if (act != Act::kDone) {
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
    // Refused in the background, it is taken again once the program is continued there.
    if (apply_key_mode() == Act::kFailed) {
      on_ = 0;
    }
  }
  errno = saved_errno;
}

Terminal::Act Terminal::restore_settings() {
  const int saved_errno = errno;
  Act act = Act::kDone;
  if (on_ != 0) {
    // Not even tried from the background: the kernel would stop the whole group, as a pipeline.
    act = owned() ? set(saved()) : Act::kInBackground;
    if (act != Act::kInBackground) {
      on_ = 0;
    }
  }
  errno = saved_errno;
  return act;
}

Terminal::Read Terminal::read_byte() const {
  unsigned char got = 0;
  ForegroundOnly only(SIGTTIN);
  const ssize_t count = read(fd_, &got, 1);
  const int error = errno;
  if (only.refused(count)) {
    return {Read::Kind::kBackground, 0};
  }
  if (count == 1) {
    return {Read::Kind::kByte, got};
  }
  termios settings{};
  if (tcgetattr(fd_, &settings) != 0) {
    return {Read::Kind::kEnd, 0};
  }
  if (count < 0 && error == EIO) {
    // The kernel refuses an orphaned job in the background with EIO, since nothing could stop
    // it; in the foreground EIO is a hang-up whose settings are not gone yet.
    return {owned() ? Read::Kind::kEnd : Read::Kind::kUnstoppable, 0};
  }
  return {Read::Kind::kNothing, 0};
}
