#include "run_posl.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace {

void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::to_string(errno));
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// Wine's command interpreter ends its prompt with a space instead of a line end.
std::string native_form(std::string s) {
  replace_all(s, "\r\n", "\n");
  replace_all(s, "Press any key to continue... ", kPauseLine);
  return s;
}

// Appends what one read of `fd` gives to `to`; false when it gave nothing.
bool take_some(int fd, std::string& to) {
  if (fd < 0) return false;
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  to.append(buf, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

Outcome run_posl(const std::string& input, Input in, Output out, std::chrono::seconds limit) {
  const char* wine = std::getenv("POSL_WINE");
  const bool windows = wine != nullptr && *wine != '\0';
  const char* exe = windows ? wine : std::getenv("POSL_EXE");
  if (exe == nullptr) throw std::runtime_error("neither POSL_EXE nor POSL_WINE is set");
  char* argv[] = {const_cast<char*>(exe), nullptr};

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (in) {
    case Input::kPipe:
    case Input::kPipeLeftOpen:
      posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
      break;
    case Input::kClosed:
      posix_spawn_file_actions_addclose(&actions, 0);
      break;
    case Input::kDevNull:
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      break;
  }
  switch (out) {
    case Output::kPipe:
    case Output::kBrokenPipe:
      posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
      break;
    case Output::kDevFull:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // The child starts with SIGPIPE at its default, whatever the test runner did with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  if (out == Output::kBrokenPipe) close(out_pipe[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe, &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    errno = spawned;
    fail("spawn");
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  Outcome result;
  std::size_t written = 0;
  int to_child = in_pipe[1];
  if (in == Input::kPipe || in == Input::kPipeLeftOpen) {
    fcntl(to_child, F_SETFL, O_NONBLOCK);
  } else {
    close(to_child);
    to_child = -1;
  }
  int from_out = out == Output::kBrokenPipe ? -1 : out_pipe[0];
  int from_err = err_pipe[0];
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The program may stop reading before it has all the input, so writing and reading interleave.
  signal(SIGPIPE, SIG_IGN);
  int status = 0;
  for (;;) {
    if (to_child >= 0 && written == input.size() && in == Input::kPipe) {
      close(to_child);
      to_child = -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    // A pipe left open is written until all of `input` is in it, and then only held.
    const int writing = written < input.size() ? to_child : -1;
    pollfd fds[3] = {{writing, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}};
    if (poll(fds, 3, std::min(static_cast<int>(left.count()), 20)) < 0 && errno != EINTR) {
      fail("poll");
    }
    if (fds[0].revents != 0) {
      const ssize_t n = write(to_child, input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      } else if (errno != EAGAIN) {
        close(to_child);
        to_child = -1;
      }
    }
    if (fds[1].revents != 0 && !take_some(from_out, result.out)) {
      close(from_out);
      from_out = -1;
    }
    if (fds[2].revents != 0 && !take_some(from_err, result.err)) {
      close(from_err);
      from_err = -1;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  // A helper that the program leaves running (Wine's server) may hold the pipes open, so this
  // takes what the program wrote instead of waiting for the pipes to close.
  for (int fd : {from_out, from_err}) {
    if (fd >= 0) fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  while (take_some(from_out, result.out)) {
  }
  while (take_some(from_err, result.err)) {
  }
  for (int fd : {to_child, from_out, from_err}) {
    if (fd >= 0) close(fd);
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (windows) {
    result.out = native_form(result.out);
    result.err = native_form(result.err);
  }
  return result;
}
