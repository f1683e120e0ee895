#!/usr/bin/env python3
"""With its input a pipe, each pause waits for one character of it: the program, fed one
character at a time, stops at each pause until the next comes, and prints no more meanwhile.
Natively it is at a pause when it sleeps; the Windows build under Wine is seen there by its
output, the next pause's prompt, since its sleeps are Wine's own.

POSL_TEST names "posl_program" and says in "windows" whether it starts the Windows build.
"""
import errno
import tempfile

import pytest

from expected import PAUSES, not_written, transcript
from piped import LIMIT, Piped, reason

ANSWERS = b"0\ny"  # a line end after the y would answer the first pause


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
    assert piped.process.wait(timeout=LIMIT) == 0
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
    assert piped.process.wait(timeout=LIMIT) == 1
    err.seek(0)
    # Windows's C runtime names a write to a pipe that nobody reads EINVAL (ERROR_NO_DATA).
    broken = errno.EINVAL if piped.posl.windows else errno.EPIPE
    assert piped.posl.native(err.read().decode("latin-1")) == not_written(
        reason(broken, piped.posl.env()))
