/*
 * Runs one child process with a chosen standard input and output and returns what it wrote and how
 * it ended. Spawn actions wire the pipes to the child, then the parent drops the child's ends, and
 * one poll loop feeds the input while gathering both outputs. The loop ends when both outputs are
 * closed or the limit passes, and the child is reaped after it.
 */
#include "run_posl.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace {

void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::to_string(errno));
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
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

}  // namespace

Outcome run_posl(const std::string& input, Input in, Output out, std::chrono::seconds limit) {
  const char* exe = std::getenv("POSL_EXE");
  if (exe == nullptr) throw std::runtime_error("POSL_EXE is not set");
  const char* launcher = std::getenv("POSL_LAUNCHER");
  // An empty POSL_LAUNCHER counts as unset; otherwise the launcher becomes argv[0] and the program
  // its first argument.
  const bool windows_host = launcher != nullptr && *launcher != '\0';
  std::vector<char*> argv;
  if (windows_host) argv.push_back(const_cast<char*>(launcher));
  argv.push_back(const_cast<char*>(exe));
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the child from inheriting the parent's pipe ends: holding the write end of
  // its own input, it would never see end of input. The copies made by dup2 stay open across the
  // exec.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (in) {
    case Input::kPipe:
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

  // With the read end gone before the child starts, even its first write finds no reader.
  if (out == Output::kBrokenPipe) close(out_pipe[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) fail("spawn");
  close(in_pipe[0]);
  // If the parent kept the write ends, its reads would never reach end of file and the loop would
  // run until the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);

  Outcome result;
  std::string raw_out;
  std::size_t written = 0;
  int to_child = in_pipe[1];
  if (in != Input::kPipe) {
    close(to_child);
    to_child = -1;
  }
  int from_out = out == Output::kBrokenPipe ? -1 : out_pipe[0];
  int from_err = err_pipe[0];
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The child may stop reading before it has all the input, so writing and reading interleave.
  signal(SIGPIPE, SIG_IGN);
  while (from_out >= 0 || from_err >= 0) {
    // Closing is what gives the child its end of input; for empty input, 0 == 0 closes it before
    // the first poll.
    if (to_child >= 0 && written == input.size()) {
      close(to_child);
      to_child = -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // poll skips negative descriptors, so setting one to -1 retires it; revents starts at 0, so an
    // interrupted poll leads to no read or write.
    pollfd fds[3] = {{to_child, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) fail("poll");
    if (fds[0].revents != 0) {
      const ssize_t n = write(to_child, input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      } else {
        close(to_child);
        to_child = -1;
      }
    }
    for (int i = 1; i < 3; ++i) {
      if (fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 1 ? raw_out : result.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 1 ? from_out : from_err) = -1;
      }
    }
  }
  // Input the child never took leaves to_child open here, and a timeout can leave the other two
  // open as well.
  for (int fd : {to_child, from_out, from_err}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = windows_host ? native_form(raw_out) : raw_out;
  return result;
}
