// Why a pause ends, as the key reader returns it, in a pseudo-terminal of a child's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "dialogue/pause/key_reader_posix.h"
#include "waiting.h"

namespace {

// How the pause meets its terminal.
enum class Scene : unsigned char {
  kKey,         // a key is typed
  kHangUp,      // the terminal hangs up, SIGHUP ignored
  kBackground,  // another group has the terminal; SIGTTIN and SIGTTOU ignored
  kOrphaned,    // in key mode, the job is orphaned and loses the terminal, then a key comes
  kWriteOnly,   // standard input is the terminal opened for writing only
};

// The child's exit status when no pause ended: each names what went wrong before.
constexpr int kNoPipe = 251;           // no pipe for the job's end
constexpr int kNoJob = 252;            // the job could not be put in the foreground
constexpr int kNeverForeground = 253;  // the job did not see itself in the foreground in time
constexpr int kNoKeyMode = 254;        // the job did not set key mode in time
constexpr int kNoEnd = 255;            // the job's pause did not end in time

std::string meaning(int code) {
  switch (code) {
    case kNoPipe:
      return "no pipe could be made";
    case kNoJob:
      return "the job could not be put in the foreground";
    case kNeverForeground:
      return "the job never saw itself in the foreground";
    case kNoKeyMode:
      return "the job never set key mode";
    case kNoEnd:
      return "the pause did not end in time";
    default:
      return "the pause ended as Outcome::Kind " + std::to_string(code);
  }
}

int one_pause() {
  KeyReader reader;
  const Outcome end = reader.take_key_press();
  reader.restore_terminal();
  return static_cast<int>(end.kind);
}

bool in_key_mode(int tty) {
  termios settings{};
  return tcgetattr(tty, &settings) == 0 && Terminal::is_key_mode(settings);
}

// The job's parent leaves at once, so nothing can stop it; the leader takes the terminal back
// once the job is in key mode, and exits with the pause's end or what kept it from one.
[[noreturn]] void pause_orphaned(int tty) {
  int ends[2];
  if (pipe(ends) != 0) {
    _exit(kNoPipe);
  }
  const pid_t parent = fork();
  if (parent == 0) {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      auto end = static_cast<unsigned char>(kNeverForeground);
      if (waiting::until([&] { return tcgetpgrp(tty) == getpgrp(); })) {
        end = static_cast<unsigned char>(one_pause());
      }
      _exit(write(ends[1], &end, 1) == 1 ? 0 : 1);
    }
    _exit(job > 0 && setpgid(job, job) == 0 && tcsetpgrp(tty, job) == 0 ? 0 : 1);
  }
  close(ends[1]);
  const std::optional<int> parted = waiting::status_of(parent);
  if (!parted || !WIFEXITED(*parted) || WEXITSTATUS(*parted) != 0) {
    _exit(kNoJob);
  }
  const pid_t job = tcgetpgrp(tty);
  const bool key_mode = waiting::until([&] { return in_key_mode(tty); });
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(tty, getpgrp());
  pollfd end_comes{ends[0], POLLIN, 0};
  unsigned char end = kNoEnd;
  const auto patience = std::chrono::milliseconds(waiting::kPatience).count();
  if (poll(&end_comes, 1, static_cast<int>(patience)) != 1 || read(ends[0], &end, 1) != 1) {
    end = key_mode ? kNoEnd : kNoKeyMode;
    kill(-job, SIGKILL);
  }
  _exit(end);
}

// In a child that leads a session with the terminal `slave` as its standard input, and, in the
// background, in a group of its own under it; its exit status is the pause's end.
[[noreturn]] void pause_in_child(Scene scene, const std::string& slave) {
  setsid();
  const int tty = open(slave.c_str(), O_RDWR);
  ioctl(tty, TIOCSCTTY, 0);
  dup2(scene == Scene::kWriteOnly ? open(slave.c_str(), O_WRONLY) : tty, STDIN_FILENO);
  if (scene == Scene::kHangUp) {
    signal(SIGHUP, SIG_IGN);
  }
  if (scene == Scene::kOrphaned) {
    pause_orphaned(tty);
  }
  if (scene != Scene::kBackground) {
    _exit(one_pause());
  }
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    _exit(one_pause());
  }
  const std::optional<int> status = waiting::status_of(job);
  _exit(status && WIFEXITED(*status) ? WEXITSTATUS(*status) : kNoEnd);
}

// Waits until the terminal is in key mode; fails at once when the child has exited instead.
testing::AssertionResult key_mode_comes(int master, pid_t child) {
  if (waiting::until([&] { return in_key_mode(master) || waiting::has_exited(child); }) &&
      in_key_mode(master)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << (waiting::has_exited(child) ? "the child exited before key mode"
                                        : "no key mode in time");
}

TEST(KeyReader, SaysWhyEachPauseEnded) {
  struct Case {
    const char* name;
    Scene scene;
    Outcome::Kind end;
  };
  const Case cases[] = {
      {"a key", Scene::kKey, Outcome::Kind::kDone},
      {"a hang-up", Scene::kHangUp, Outcome::Kind::kEndOfInput},
      {"in the background, nothing can stop it", Scene::kBackground, Outcome::Kind::kUnstoppable},
      {"orphaned in the background, nothing can stop it", Scene::kOrphaned,
       Outcome::Kind::kUnstoppable},
      {"a terminal open for writing only", Scene::kWriteOnly, Outcome::Kind::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const pid_t child = fork();
    if (child == 0) {
      close(master);
      pause_in_child(c.scene, slave);
    }
    if (c.scene == Scene::kKey) {
      ASSERT_TRUE(key_mode_comes(master, child));
      ASSERT_EQ(write(master, "k", 1), 1);
    } else if (c.scene == Scene::kHangUp) {
      ASSERT_TRUE(key_mode_comes(master, child));
      close(master);
    } else if (c.scene == Scene::kOrphaned) {
      ASSERT_TRUE(key_mode_comes(master, child));
      // The job may see the terminal go at once, its pause ended, and the leader exit with it.
      ASSERT_TRUE(waiting::until([&] {
        return tcgetpgrp(master) == child || waiting::has_exited(child);
      })) << "the leader neither took the terminal back nor exited";
      // Only to wake the job, which may be gone already: then nothing reads it.
      static_cast<void>(write(master, "k", 1));
    }
    const std::optional<int> status = waiting::status_of(child);
    ASSERT_TRUE(status) << "the child did not exit in time";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), static_cast<int>(c.end)) << meaning(WEXITSTATUS(*status));
    if (c.scene == Scene::kHangUp) {
      continue;
    }
    // Given back, or never changed from the background; an orphan's are left to the leader.
    if (c.scene != Scene::kOrphaned) {
      EXPECT_FALSE(in_key_mode(master));
    }
    close(master);
  }
}

}  // namespace
