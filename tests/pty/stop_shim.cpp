// Preloaded into the program by the terminal tests, to land a stop exactly between a check and
// the act that follows it. POSL_STOP_AT names the place, as WHEN:FUNCTION:N: the program stops
// itself with SIGSTOP, or with the signal numbered POSL_STOP_SIGNAL, just before (WHEN "before")
// or just after ("after") its Nth call of FUNCTION, one of tcgetattr, tcsetattr, tcdrain, read,
// sigpending and ppoll; with POSL_STOP_TOLD set, it writes "sent" on a line to standard error as it
// sends. Every call is passed on unchanged.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct StopAt {
  const char* function = "";
  bool before = false;
  long call = 0;
  long calls = 0;
  int signal = SIGSTOP;
  bool told = false;
};
StopAt stop_at;

using GetAttr = int (*)(int, termios*);
using SetAttr = int (*)(int, int, const termios*);
using Drain = int (*)(int);
using Read = ssize_t (*)(int, void*, size_t);
using Pending = int (*)(sigset_t*);
using Poll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
GetAttr real_tcgetattr = nullptr;
SetAttr real_tcsetattr = nullptr;
Drain real_tcdrain = nullptr;
Read real_read = nullptr;
Pending real_sigpending = nullptr;
Poll real_ppoll = nullptr;

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Resolved before main, so that nothing here is unsafe in the signal handlers that call it.
__attribute__((constructor)) void start() {
  real_tcgetattr = next<GetAttr>("tcgetattr");
  real_tcsetattr = next<SetAttr>("tcsetattr");
  real_tcdrain = next<Drain>("tcdrain");
  real_read = next<Read>("read");
  real_sigpending = next<Pending>("sigpending");
  real_ppoll = next<Poll>("ppoll");
  static char place[64];
  const char* wanted = std::getenv("POSL_STOP_AT");
  if (wanted == nullptr || std::strlen(wanted) >= sizeof place) {
    return;
  }
  std::strcpy(place, wanted);
  char* function = std::strchr(place, ':');
  char* call = function != nullptr ? std::strchr(function + 1, ':') : nullptr;
  if (call == nullptr) {
    return;
  }
  *function++ = '\0';
  *call++ = '\0';
  const char* signal = std::getenv("POSL_STOP_SIGNAL");
  stop_at = StopAt{function,
                   std::strcmp(place, "before") == 0,
                   std::atol(call),
                   0,
                   signal != nullptr ? std::atoi(signal) : SIGSTOP,
                   std::getenv("POSL_STOP_TOLD") != nullptr};
}

// Counts a call of `function` before it is made, and stops there if it is the one.
bool is_the_call(const char* function) {
  if (std::strcmp(function, stop_at.function) != 0) {
    return false;
  }
  return ++stop_at.calls == stop_at.call;
}

void stop(bool here, bool before) {
  if (here && before == stop_at.before) {
    const int saved_errno = errno;
    if (stop_at.told) {
      static_cast<void>(write(STDERR_FILENO, "sent\n", 5));
    }
    kill(getpid(), stop_at.signal);
    errno = saved_errno;
  }
}

template <typename Call>
auto around(const char* function, Call call) {
  const bool here = is_the_call(function);
  stop(here, true);
  const auto result = call();
  stop(here, false);
  return result;
}

}  // namespace

extern "C" int tcgetattr(int fd, termios* settings) {
  return around("tcgetattr", [&] { return real_tcgetattr(fd, settings); });
}

extern "C" int tcsetattr(int fd, int when, const termios* settings) {
  return around("tcsetattr", [&] { return real_tcsetattr(fd, when, settings); });
}

extern "C" int tcdrain(int fd) {
  return around("tcdrain", [&] { return real_tcdrain(fd); });
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  return around("read", [&] { return real_read(fd, buffer, size); });
}

extern "C" int sigpending(sigset_t* set) {
  return around("sigpending", [&] { return real_sigpending(set); });
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* limit, const sigset_t* mask) {
  return around("ppoll", [&] { return real_ppoll(fds, count, limit, mask); });
}
