#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iostream>

#include "dialogue/wait_for_key.h"

namespace {

// A signal handler can reach nothing else, so the settings of the wait in progress live here.
termios saved_settings;
termios key_settings;

constexpr std::array<int, 5> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// A function key sends several bytes at once; one read takes them all, so that the rest of them
// does not answer the next wait.
constexpr std::size_t kKeyBytes = 16;

extern "C" void on_signal(int sig);

void set_action(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

// Gives the terminal back before the signal does what it would have done without us: ends the
// program, or stops it. Only a stop returns here, once the program is continued (`fg`); the
// wait then goes on as before.
extern "C" void on_signal(int sig) {
  const int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  set_action(sig, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  static_cast<void>(raise(sig));
  set_action(sig, on_signal);
  tcsetattr(STDIN_FILENO, TCSANOW, &key_settings);
  errno = saved_errno;
}

void take_key_press() {
  key_settings = saved_settings;
  key_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  key_settings.c_cc[VMIN] = 1;
  key_settings.c_cc[VTIME] = 0;

  std::array<struct sigaction, kSignals.size()> previous{};
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &previous[i]);
    // A signal that the program was started to ignore stays ignored.
    if (previous[i].sa_handler != SIG_IGN) {
      set_action(kSignals[i], on_signal);
    }
  }
  if (tcsetattr(STDIN_FILENO, TCSANOW, &key_settings) == 0) {
    std::array<char, kKeyBytes> key{};
    while (read(STDIN_FILENO, key.data(), key.size()) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &previous[i], nullptr);
  }
}

}  // namespace

void wait_for_key() {
  std::cout << "Press any key to continue . . ." << std::flush;
  if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved_settings) == 0) {
    take_key_press();
  } else {
    // Piped input scripts the whole run, its keys included.
    std::cin.get();
  }
  std::cout << std::endl;
}
