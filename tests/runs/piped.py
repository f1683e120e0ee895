"""Runs of posl without a terminal: whole runs, with its input piped, closed or empty, its output
to a file, to a full disk or to a pipe that nobody reads, each giving all it printed and its exit
status; and a run fed its input piece by piece (Piped), watched as it goes.
"""
import contextlib
import fcntl
import os
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
from collections import namedtuple

from expected import PROMPT, WINE_PROMPT

LIMIT = 60  # seconds before a run counts as hung; generous, for Wine on a loaded machine
CLOSED = "closed"  # standard input not open at all
DEV_NULL = "/dev/null"
LEFT_OPEN = "left open"  # a pipe written and never closed, so that a read past it waits
DEV_FULL = "/dev/full"
UNREAD_PIPE = "unread pipe"  # standard output a pipe whose reading end is already closed

# `status` is the exit status, or minus the signal that ended the run, as subprocess gives it.
Run = namedtuple("Run", "out err status")
# What names the user's locale and language; a run has only those that it is given.
LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE", "LOCPATH")


def in_locale(locales, **names):
    """The environment of this process with the locale's variables only as `names` gives them,
    and the locales that the build made (`locales`, their folder) where glibc finds them."""
    env = {name: value for name, value in os.environ.items() if name not in LOCALE_VARIABLES}
    return dict(env, LOCPATH=locales, **names) if locales else dict(env, **names)


def text(output):
    """What a run printed, as UTF-8, or else byte for byte as Latin-1."""
    try:
        return output.decode("utf-8")
    except UnicodeDecodeError:
        return output.decode("latin-1")


def reason(error, env):
    """The C library's text for the errno `error`, in the locale of the environment `env`."""
    return subprocess.run(
        [sys.executable, "-c", "import locale, os, sys\n"
         "locale.setlocale(locale.LC_ALL, '')\nprint(os.strerror(int(sys.argv[1])))", str(error)],
        env=env, check=True, capture_output=True, text=True).stdout.rstrip("\n")


def close_standard_input():
    os.close(0)


class Posl:
    """The program under test: a file, or a script that starts it (under Wine or qemu-user).
    The Windows build's output is read in the native form: CR LF as LF, and the prompt of its
    interpreter's PAUSE, which ends in a space rather than a line end, as the program's own."""

    def __init__(self, program, windows, locales=""):
        self.program = program
        self.windows = windows
        self.locales = locales  # the folder of the locales that the build made, or ""

    def env(self, **names):
        """The environment of a run in the locale that `names` set (none: the C locale)."""
        return in_locale(self.locales, **names)

    def native(self, text):
        if not self.windows:
            return text
        return text.replace("\r\n", "\n").replace(WINE_PROMPT + " ", PROMPT + "\n")

    def run(self, given=b"", args=(), stdin=None, stdout=None, env=None):
        """Runs it with `args`, writing `given` to a pipe on its standard input and closing it,
        unless `stdin` is CLOSED or DEV_NULL, or LEFT_OPEN, which holds the pipe open to the end,
        or a path, which it reads; its standard output is a file unless `stdout` is DEV_FULL or
        UNREAD_PIPE; its environment `env`, by default in the C locale. Output goes to
        files, not pipes, so that a helper the program leaves running (Wine's server) cannot hold
        them open. subprocess starts it with SIGPIPE
        at its default, whatever the test runner does with it."""
        env = env or self.env()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
                _standard_output(stdout, out) as to, _standard_input(stdin) as source:
            process = subprocess.Popen(
                [self.program, *args], stdout=to, stderr=err, env=env, stdin=source,
                preexec_fn=close_standard_input if stdin == CLOSED else None)
            try:
                if stdin == LEFT_OPEN:
                    process.stdin.write(given)
                    process.stdin.flush()
                    process.wait(timeout=LIMIT)
                    process.stdin.close()
                else:
                    process.communicate(given if process.stdin else None, timeout=LIMIT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                raise AssertionError(f"{self.program} did not end within {LIMIT} s")
            out.seek(0)
            err.seek(0)
            return Run(self.native(text(out.read())), self.native(text(err.read())),
                       process.returncode)


@contextlib.contextmanager
def _standard_input(kind):
    """The standard input of one run: a pipe, /dev/null, none, or a file (a path) opened."""
    if kind in (None, LEFT_OPEN, CLOSED, DEV_NULL):
        yield {DEV_NULL: subprocess.DEVNULL, CLOSED: None}.get(kind, subprocess.PIPE)
        return
    fd = os.open(kind, os.O_RDONLY)
    try:
        yield fd
    finally:
        os.close(fd)


@contextlib.contextmanager
def _standard_output(kind, file):
    """The standard output of one run: `file`, or a descriptor closed after the run."""
    if kind is None:
        yield file
        return
    if kind == DEV_FULL:
        fd = os.open(DEV_FULL, os.O_WRONLY)
    else:
        read_end, fd = os.pipe()
        os.close(read_end)
    try:
        yield fd
    finally:
        os.close(fd)


def state(process):
    """The state letter of the running `process` in /proc, or None once it has ended."""
    if process.poll() is not None:
        return None
    with open(f"/proc/{process.pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


class Piped:
    """The program running with its input and output pipes, and all it has printed so far."""

    def __init__(self, posl, err):
        self.posl = posl
        # A write to a closed pipe fails, as under Wine, rather than ending the program.
        self.process = subprocess.Popen(
            [posl.program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
            env=posl.env(),
            preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        os.set_blocking(self.process.stdout.fileno(), False)
        self.printed = b""

    def seen(self):
        """All it printed until now, in the native form."""
        self.printed += self.process.stdout.read() or b""
        return self.posl.native(self.printed.decode("latin-1"))

    def give(self, text):
        """Writes `text` to its input and waits until it has read all of it."""
        self.process.stdin.write(text)
        self.process.stdin.flush()
        return wait_for(lambda: unread(self.process.stdin) == 0, self.process, "the read")

    def at_pause(self, pauses_left_behind):
        """Waits until it stops at its next pause; false once it has ended."""
        if self.posl.windows:
            return wait_for(lambda: self.seen().count(PROMPT) > pauses_left_behind,
                            self.process, "a pause")
        return wait_for(lambda: state(self.process) == "S", self.process, "a sleep")

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()


def unread(pipe):
    """How many bytes written to `pipe` are not yet read."""
    return struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0]


def wait_for(what, process, name):
    """Waits until `what()` holds or `process` ends; true when it holds."""
    deadline = time.monotonic() + LIMIT
    while not what():
        if process.poll() is not None:
            return False
        assert time.monotonic() < deadline, f"{name} not within {LIMIT} s"
        time.sleep(0.001)
    return True
