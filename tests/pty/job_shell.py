#!/usr/bin/env python3
"""A job-control shell for one job, run in a terminal as its session leader.

It starts COMMAND as a job of its own in the terminal's foreground and prints "pid=N". When the
job stops it takes the terminal back, prints "stopped=S" and reads commands from the terminal,
one a line: "fg", "bg", and "kill" (SIGTERM then SIGCONT, as a shell's `kill %1`). When the job
ends it prints "status=S" and exits with S, or with --stay keeps the terminal, as an
interactive shell does for its next command, until it is killed. S is a shell's $?: the exit
code, or 128 and the number of the signal that ended or stopped the job. On SIGUSR1 it takes
the terminal from the running job, as another job's `fg` would, and prints "took".

Unlike bash, it never changes the terminal's settings, not even to repair them: whatever settings
a test finds, the job left them.

Usage: job_shell.py [--ignore SIGNAL]... [--block SIGNAL]... [--descriptors N] [--stay]
                    COMMAND [ARG]...
(--ignore starts the job with SIGNAL ignored, such as USR1, and --block with it blocked;
--descriptors starts it with the descriptors up to N open, so that any it opens itself are
numbered above them.)
"""
import os
import resource
import select
import signal
import sys

STOPS = (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU)


def start(command, ignored, blocked, descriptors):
    """Forks the job, which waits to run its command until the shell has said its pid and given
    it the terminal, so that nothing of the job's comes before the pid."""
    go, went = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(went)
        os.setpgid(0, 0)
        os.read(go, 1)
        # A job starts with every signal at its default, as an interactive shell starts it,
        # whatever this shell was started with (a background job of a script ignores SIGINT and
        # SIGQUIT; Python ignores SIGPIPE and SIGXFSZ).
        for sig in signal.valid_signals() - {signal.SIGKILL, signal.SIGSTOP}:
            signal.signal(sig, signal.SIG_DFL)
        for sig in ignored:
            signal.signal(sig, signal.SIG_IGN)
        signal.pthread_sigmask(signal.SIG_SETMASK, set(blocked))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # SIGQUIT and the like dump no core
        if descriptors:
            _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
            os.close(go)
            null = os.open(os.devnull, os.O_RDONLY)
            os.set_inheritable(null, True)
            for fd in range(3, descriptors + 1):
                if fd != null:
                    os.dup2(null, fd, inheritable=True)
        os.execvp(command[0], command)
    os.close(go)
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass  # the job got there first
    print(f"pid={pid}", flush=True)
    os.tcsetpgrp(sys.stdin.fileno(), pid)
    os.write(went, b"g")
    os.close(went)
    return pid


def news(status):
    """Prints what became of the job; returns its status once it has ended, else None."""
    if os.WIFSTOPPED(status):
        print(f"stopped={128 + os.WSTOPSIG(status)}", flush=True)
        return None
    code = os.waitstatus_to_exitcode(status)
    code = code if code >= 0 else 128 - code
    print(f"status={code}", flush=True)
    return code


def main():
    args, ignored, blocked, descriptors, stay = sys.argv[1:], [], [], 0, False
    while args[0] in ("--ignore", "--block", "--descriptors", "--stay"):
        if args[0] == "--stay":
            stay, args = True, args[1:]
            continue
        if args[0] == "--ignore":
            ignored.append(signal.Signals["SIG" + args[1]])
        elif args[0] == "--block":
            blocked.append(signal.Signals["SIG" + args[1]])
        else:
            descriptors = int(args[1])
        args = args[2:]
    # Like any job-control shell, it ignores the stop signals meant for its jobs, and it may hand
    # the terminal around from the background.
    for sig in STOPS:
        signal.signal(sig, signal.SIG_IGN)
    tty = sys.stdin.fileno()

    def take_terminal(*_):
        os.tcsetpgrp(tty, os.getpgrp())
        print("took", flush=True)

    signal.signal(signal.SIGUSR1, take_terminal)
    pid = start(args, ignored, blocked, descriptors)
    code = run(tty, pid)
    while stay:
        signal.pause()
    return code


def run(tty, pid):
    """Runs the job until it ends; its status."""
    while True:
        # The job has the terminal until it stops or ends.
        _, status = os.waitpid(pid, os.WUNTRACED)
        os.tcsetpgrp(tty, os.getpgrp())
        if (code := news(status)) is not None:
            return code
        # Stopped, or later in the background: commands from the terminal, news of the job.
        while True:
            ready, _, _ = select.select([tty], [], [], 0.01)
            waited, status = os.waitpid(pid, os.WUNTRACED | os.WNOHANG)
            if waited != 0 and (code := news(status)) is not None:
                return code
            if not ready:
                continue
            command = os.read(tty, 1024).decode().strip()  # one line: the terminal is canonical
            if command == "fg":
                os.tcsetpgrp(tty, pid)
                os.killpg(pid, signal.SIGCONT)
                break
            if command == "kill":
                os.killpg(pid, signal.SIGTERM)
            if command in ("bg", "kill"):
                os.killpg(pid, signal.SIGCONT)


if __name__ == "__main__":
    sys.exit(main())
