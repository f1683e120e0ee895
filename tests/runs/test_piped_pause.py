#!/usr/bin/env python3
"""With its input a pipe, each pause waits for one character of it: the program, fed one
character at a time, sleeps at each pause until the next comes, and prints no more meanwhile.

POSL_TEST names "posl_program".
"""
import fcntl
import os
import struct
import subprocess
import termios
import time

import pytest

from expected import transcript

ANSWERS = b"0\ny\n"
LIMIT = 30  # seconds for the program to reach its next pause; generous, for a loaded machine


def state(process):
    """The state letter of the running `process` in /proc, or None once it has ended."""
    if process.poll() is not None:
        return None
    with open(f"/proc/{process.pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


@pytest.fixture
def posl(setup):
    """The program with its input and output pipes, answers given, killed at the end."""
    process = subprocess.Popen([setup["posl_program"]], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.set_blocking(process.stdout.fileno(), False)
    process.stdin.write(ANSWERS)
    process.stdin.flush()
    assert wait_for(lambda: unread(process.stdin) == 0, process, "the read of the answers")
    yield process
    process.kill()
    process.wait()
    process.stdin.close()
    process.stdout.close()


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


def test_each_piped_pause_waits_for_its_character(posl):
    whole = transcript("0", True).encode()
    seen, before_last_key = b"", 0
    while wait_for(lambda: state(posl) == "S", posl, "a sleep"):
        # It sleeps reading the next character: all it printed before is in the pipe.
        printed = posl.stdout.read() or b""
        seen += printed
        if seen == whole:
            break  # asleep only as it ends, in a sanitizer's leak check
        assert printed and whole.startswith(seen), seen
        before_last_key = len(seen)
        posl.stdin.write(b"x")
        posl.stdin.flush()
        assert wait_for(lambda: unread(posl.stdin) == 0, posl, "the read of the character")
    assert posl.wait(timeout=60) == 0
    seen += posl.stdout.read() or b""
    # Only the line end of the last pause follows its character.
    assert (seen, seen[before_last_key:]) == (whole, b"\n")
