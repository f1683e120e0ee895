"""Whole runs of posl without a terminal: its input piped, closed or empty, its output to a file,
to a full disk or to a pipe that nobody reads; each run gives all it printed and its exit status.
"""
import contextlib
import os
import subprocess
import tempfile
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


def close_standard_input():
    os.close(0)


class Posl:
    """The program under test: a file, or a script that starts it (under Wine or qemu-user).
    The Windows build's output is read in the native form: CR LF as LF, and the prompt of its
    interpreter's PAUSE, which ends in a space rather than a line end, as the program's own."""

    def __init__(self, program, windows):
        self.program = program
        self.windows = windows

    def native(self, text):
        if not self.windows:
            return text
        return text.replace("\r\n", "\n").replace(WINE_PROMPT + " ", PROMPT + "\n")

    def run(self, given=b"", args=(), stdin=None, stdout=None):
        """Runs it with `args`, writing `given` to a pipe on its standard input and closing it,
        unless `stdin` is CLOSED or DEV_NULL, or LEFT_OPEN, which holds the pipe open to the end;
        its standard output is a file unless `stdout` is DEV_FULL or UNREAD_PIPE. Output goes to
        files, not pipes, so that a helper the program leaves running (Wine's server) cannot hold
        them open. subprocess starts it with SIGPIPE
        at its default, whatever the test runner does with it."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
                _standard_output(stdout, out) as to:
            process = subprocess.Popen(
                [self.program, *args], stdout=to, stderr=err,
                stdin=subprocess.DEVNULL if stdin == DEV_NULL else
                None if stdin == CLOSED else subprocess.PIPE,
                preexec_fn=close_standard_input if stdin == CLOSED else None)
            try:
                if stdin == LEFT_OPEN:
                    process.stdin.write(given)
                    process.stdin.flush()
                    process.wait(timeout=LIMIT)
                    process.stdin.close()
                else:
                    process.communicate(None if stdin else given, timeout=LIMIT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                raise AssertionError(f"{self.program} did not end within {LIMIT} s")
            out.seek(0)
            err.seek(0)
            return Run(self.native(out.read().decode("latin-1")),
                       self.native(err.read().decode("latin-1")), process.returncode)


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
