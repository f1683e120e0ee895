// The kinds of signal, against what this system's signals really do to a program by default.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "dialogue/pause/signal_kinds_posix.h"
#include "waiting.h"

namespace {

// What the default action of `sig` does to a child that receives it: "ends", "stops" or "goes
// on"; "no answer" when the child neither ends nor stops in time.
std::string default_action(int sig) {
  const pid_t child = fork();
  if (child == 0) {
    // A group of its own, whose parent is in another: the kernel drops the stops meant for an
    // orphaned group.
    setpgid(0, 0);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    kill(getpid(), sig);
    _exit(0);
  }
  const std::optional<int> status = waiting::status_of(child, WUNTRACED);
  if (!status) {
    return "no answer";
  }
  if (WIFSTOPPED(*status)) {
    kill(child, SIGKILL);
    static_cast<void>(waiting::status_of(child));
    return "stops";
  }
  return WIFSIGNALED(*status) ? "ends" : "goes on";
}

TEST(SignalKinds, HoldsBackExactlyTheSignalsThatEndOrStopAProgram) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) {
      EXPECT_FALSE(ends_or_stops(sig)) << "nothing can catch signal " << sig;
      continue;
    }
    const std::string action = default_action(sig);
    SCOPED_TRACE("signal " + std::to_string(sig) + " " + action);
    ASSERT_NE(action, "no answer");
    EXPECT_EQ(ends_or_stops(sig), action != "goes on");
    EXPECT_EQ(is_stop(sig), action == "stops");
  }
  EXPECT_FALSE(ends_or_stops(0));
  EXPECT_FALSE(ends_or_stops(NSIG));
}

// The signal that a fault of the child's own ends it with, all signals blocked: -1 when it lived,
// or did not end in time.
int fault_signal(void (*fault)()) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    fault();
    _exit(0);
  }
  const std::optional<int> status = waiting::status_of(child);
  return status && WIFSIGNALED(*status) ? WTERMSIG(*status) : -1;
}

// A write to a page that may only be read: a fault that no sanitizer takes for its own.
void write_to_a_read_only_page() {
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

TEST(SignalKinds, CountsAsFaultsTheSignalsThatAFaultRaisesThoughBlocked) {
  struct Case {
    const char* name;
    void (*fault)();
  };
  const Case cases[] = {
      {"a write to a read-only page", write_to_a_read_only_page},
      {"a trap instruction", [] { __builtin_trap(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int sig = fault_signal(c.fault);
    ASSERT_GT(sig, 0) << "the fault did not end the child";
    EXPECT_TRUE(is_fault(sig)) << "signal " << sig;
  }
}

TEST(SignalKinds, TellsASentSignalFromOneThatAFaultRaised) {
  struct Case {
    const char* name;
    int code;
    bool sent;
  };
  const Case cases[] = {
      {"kill", SI_USER, true},
      {"sigqueue", SI_QUEUE, true},
#ifdef SI_TKILL
      {"tkill", SI_TKILL, true},
#endif
      {"a write to an unmapped page", SEGV_MAPERR, false},
      {"a division by zero", FPE_INTDIV, false},
      {"the kernel", SI_KERNEL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(was_sent(c.code), c.sent);
  }
}

bool only_ttin(int sig) { return sig == SIGTTIN; }
bool only_ttou(int sig) { return sig == SIGTTOU; }
bool both(int sig) { return sig == SIGTTIN || sig == SIGTTOU; }
bool neither(int /*sig*/) { return false; }

TEST(SignalKinds, StopsAJobInTheBackgroundAsAReaderOrAWriterFailingThatAsTheOther) {
  struct Case {
    const char* name;
    bool reader;
    bool (*can_stop)(int);
    int stop;  // 0: nothing can stop it
  };
  const Case cases[] = {
      {"a reader, both can stop it", true, both, SIGTTIN},
      {"a writer, both can stop it", false, both, SIGTTOU},
      {"a reader, SIGTTIN ignored or blocked", true, only_ttou, SIGTTOU},
      {"a writer, SIGTTOU ignored or blocked", false, only_ttin, SIGTTIN},
      {"a reader, SIGTTOU ignored or blocked", true, only_ttin, SIGTTIN},
      {"a writer, SIGTTIN ignored or blocked", false, only_ttou, SIGTTOU},
      {"a reader, neither can stop it", true, neither, 0},
      {"a writer, neither can stop it", false, neither, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(background_stop(c.reader, c.can_stop), c.stop);
  }
}

}  // namespace
