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
#include <string>
#include <thread>

#include "dialogue/pause/key_reader_posix.h"

namespace {

// How the pause meets its terminal.
enum class Scene : unsigned char {
  kKey,         // a key is typed
  kHangUp,      // the terminal hangs up, SIGHUP ignored
  kBackground,  // another group has the terminal; SIGTTIN and SIGTTOU ignored
  kOrphaned,    // in key mode, the job is orphaned and loses the terminal, then a key comes
};

int one_pause() {
  KeyReader reader;
  const PauseEnd end = reader.take_key_press();
  reader.give_terminal_back();
  return static_cast<int>(end);
}

bool in_key_mode(int master) {
  termios settings{};
  return tcgetattr(master, &settings) == 0 && (settings.c_lflag & (ECHO | ICANON)) == 0;
}

// Waits for key mode, as long as a loaded machine may need.
bool key_mode_comes(int master) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!in_key_mode(master)) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The job's parent leaves at once, so nothing can stop it; the leader takes the terminal back
// once the job is in key mode, and exits with the pause's end, or 255 when none comes in time.
[[noreturn]] void pause_orphaned(int tty) {
  int ends[2];
  if (pipe(ends) != 0) {
    _exit(254);
  }
  if (fork() == 0) {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      while (tcgetpgrp(tty) != getpgrp()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const auto end = static_cast<unsigned char>(one_pause());
      _exit(write(ends[1], &end, 1) == 1 ? 0 : 1);
    }
    setpgid(job, job);
    tcsetpgrp(tty, job);
    _exit(0);
  }
  close(ends[1]);
  wait(nullptr);
  const bool in_key_mode_now = key_mode_comes(tty);
  const pid_t job = tcgetpgrp(tty);
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(tty, getpgrp());
  pollfd end_comes{ends[0], POLLIN, 0};
  unsigned char end = 255;
  if (!in_key_mode_now || poll(&end_comes, 1, 30000) != 1 || read(ends[0], &end, 1) != 1) {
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
  dup2(tty, STDIN_FILENO);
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
  int status = 0;
  waitpid(job, &status, 0);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 255);
}

TEST(KeyReader, SaysWhyEachPauseEnded) {
  struct Case {
    const char* name;
    Scene scene;
    PauseEnd end;
  };
  const Case cases[] = {
      {"a key", Scene::kKey, PauseEnd::kKey},
      {"a hang-up", Scene::kHangUp, PauseEnd::kEndOfInput},
      {"in the background, nothing can stop it", Scene::kBackground, PauseEnd::kUnstoppable},
      {"orphaned in the background, nothing can stop it", Scene::kOrphaned, PauseEnd::kUnstoppable},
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
      ASSERT_TRUE(key_mode_comes(master));
      ASSERT_EQ(write(master, "k", 1), 1);
    } else if (c.scene == Scene::kHangUp) {
      ASSERT_TRUE(key_mode_comes(master));
    } else if (c.scene == Scene::kOrphaned) {
      ASSERT_TRUE(key_mode_comes(master));
      while (tcgetpgrp(master) != child) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(write(master, "k", 1), 1);
    }
    int status = 0;
    if (c.scene == Scene::kHangUp) {
      close(master);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.end));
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
