#ifndef POSL_DIALOGUE_PAUSE_SIGNAL_KINDS_POSIX_H_
#define POSL_DIALOGUE_PAUSE_SIGNAL_KINDS_POSIX_H_

// What the signals of this system do by default, by number; pure.

// True when the default action of `sig` ends the program or stops it; false for those that it
// ignores or that continue it, for SIGKILL and SIGSTOP, which nothing can catch, and for numbers
// that name no signal.
bool ends_or_stops(int sig);

// True for the signals of a fault in the program itself (SIGSEGV and the like): they cannot be
// made to wait, as the kernel ends a program that faults with them blocked.
bool is_fault(int sig);

// True when a signal whose si_code is `code` was sent by a process (kill, sigqueue, tkill), not
// raised by a fault of the program's own.
bool was_sent(int code);

// True for the stops that a program may catch: SIGTSTP, SIGTTIN and SIGTTOU.
bool is_stop(int sig);

// The stop that a job in the background meets when it would read its terminal (`reader`, SIGTTIN)
// or change it (SIGTTOU); the other one when `can_stop` says that this one cannot stop the
// program, and 0 when neither can.
int background_stop(bool reader, bool (*can_stop)(int));

#endif  // POSL_DIALOGUE_PAUSE_SIGNAL_KINDS_POSIX_H_
