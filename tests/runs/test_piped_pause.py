#!/usr/bin/env python3
"""With its input a pipe, each pause waits for one character of it: the program, fed one
character at a time, stops at each pause until the next comes, and prints no more meanwhile.
Natively it is at a pause when it sleeps; the Windows build under Wine is seen there by its
output, the next pause's prompt, since its sleeps are Wine's own.

POSL_TEST names "posl_program" and says in "windows" whether it starts the Windows build.
"""
import errno
import fcntl
import os
import signal
import struct
import subprocess
import tempfile
import termios
import time

import pytest

from expected import PAUSES, PROMPT, not_written, transcript
from piped import reason

ANSWERS = b"0\ny"  # a line end after the y would answer the first pause
LIMIT = 60  # seconds for the program to reach its next pause; generous, for Wine under load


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


@pytest.fixture
def err():
    """A file for the program's standard error."""
    with tempfile.TemporaryFile() as file:
        yield file


@pytest.fixture
def piped(posl, err):
    """The program with its answers given, killed at the end."""
    run = Piped(posl, err)
    try:
        assert run.give(ANSWERS), "ended before it read the answers"
        yield run
    finally:
        run.close()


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


def test_each_piped_pause_waits_for_its_character(piped):
    whole = transcript("0", True)
    keys, before_last_key = 0, 0
    while piped.at_pause(keys):
        # It is stopped, reading the next character: all it printed before is in the pipe.
        seen = piped.seen()
        if seen == whole:
            break  # asleep only as it ends, in a sanitizer's leak check
        assert len(seen) > before_last_key and whole.startswith(seen), seen
        before_last_key = len(seen)
        assert piped.give(b"x"), f"ended without reading the character of pause {keys + 1}"
        keys += 1
    assert piped.process.wait(timeout=60) == 0
    seen = piped.seen()
    # Only the line end of the last pause follows its character.
    assert (seen, seen[before_last_key:]) == (whole, "\n")


def test_output_lost_at_the_last_pause_is_said_with_status_1(piped, err):
    for keys in range(PAUSES):
        assert piped.at_pause(keys), f"ended before pause {keys + 1}"
        if keys < PAUSES - 1:
            assert piped.give(b"x"), f"ended without reading the character of pause {keys + 1}"
    # Nobody reads the line end that the last pause's character is to bring.
    assert piped.seen() == transcript("0", True)[:-1]
    piped.process.stdout.close()
    piped.process.stdin.write(b"x")
    piped.process.stdin.flush()
    assert piped.process.wait(timeout=60) == 1
    err.seek(0)
    # Windows's C runtime names a write to a pipe that nobody reads EINVAL (ERROR_NO_DATA).
    broken = errno.EINVAL if piped.posl.windows else errno.EPIPE
    assert piped.posl.native(err.read().decode("latin-1")) == not_written(
        reason(broken, piped.posl.env()))
