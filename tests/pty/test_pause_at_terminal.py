"""Each pause at a terminal: one key, unechoed; output redirected to a file; Ctrl-C; a terminal
that is not the controlling one; output that cannot be written."""
import errno
import fcntl
import os
import resource
import signal
import subprocess
import tempfile
import termios
import time

import pytest

import expected
from expected import PAUSES, STAGE_LENGTHS
from terminal import (LIMIT, PROMPT, RESULT, assert_ended, assert_waiting, copy_of, is_key_mode,
                      key_mode, on_terminal, stage, without_locale)


def test_each_pause_waits_for_one_unechoed_key(session):
    # The terminal as stty time 3 leaves it, whose reads in key mode would wait.
    term = session.start()
    found = copy_of(term.original)
    found[6][termios.VTIME] = b"\x03"
    termios.tcsetattr(term.slave, termios.TCSANOW, found)
    found = term.settings()
    session.answer(term)
    for n in STAGE_LENGTHS[1:]:
        assert_waiting(term)
        assert term.settings() == key_mode(found)
        term.send(b"k")
        assert term.expect_text(stage(n)) == b"\r\n"
    assert_waiting(term)
    term.send(b"\x1b[A")  # an arrow key: several bytes, one key
    assert term.expect_text(RESULT) == b"\r\n"
    assert_waiting(term)
    term.send(b" ")
    assert term.expect_text(b"status=0\r\n") == b"\r\n"
    assert term.settings() == found
    assert term.process.wait(timeout=LIMIT) == 0


def test_with_output_redirected_each_pause_still_takes_one_unechoed_key(session, tmp_path):
    # posl >out.txt at a terminal: the answers and the keys come from the terminal, and only
    # what is typed at the questions is echoed.
    out = tmp_path / "out.txt"
    out.write_bytes(b"")
    term = session.start(command=["/bin/sh", "-c", 'exec "$0" >"$1"', session.program.posl,
                                  str(out)])
    term.send(b"0\ry\r")
    for pauses in range(1, PAUSES + 1):
        assert term.wait_until(lambda: out.read_bytes().count(PROMPT) == pauses and
                               term.in_key_mode()), f"no key mode at pause {pauses}"
        term.send(b"k")
    assert term.expect_text(b"status=0\r\n") == b"0\r\ny\r\n"
    assert out.read_bytes() == expected.transcript("0", True).encode()
    assert term.settings() == term.original


def test_ctrl_c_at_a_pause_restores_the_terminal_and_ends_the_program(session):
    term = session.at_first_pause()
    term.send(b"\x03")
    assert_ended(term, 130)


def test_a_terminal_open_for_writing_only_ends_the_run_at_once_saying_why(session):
    # posl 0>/dev/tty: no answer can be read, so the run starts from 0 without the stages, and no
    # key either: as cat does, the program says why and ends with status 1 at the first pause,
    # the terminal restored, rather than wait for a key it cannot read.
    term = session.start(command=["/bin/sh", "-c", 'exec "$0" 0>/dev/tty', session.program.posl])
    t, reason = expected.UNTRANSLATED, os.strerror(errno.EBADF)
    shown = (f"{t.EXERCISE}\n{t.START_QUESTION}\n{t.NOT_READ.format(reason)}"
             f"{t.START_ENDED.format('0')}{t.STAGES_QUESTION}\n{t.STAGES_ENDED}"
             f"{expected.result('0')}{t.PROMPT}\n{expected.key_unread(reason)}")
    assert term.expect_text(b"status=1\r\n") == on_terminal(shown)
    assert term.settings() == term.original


def test_a_terminal_that_is_not_the_controlling_one_still_waits(session):
    term = session.open([session.program.posl], controlling=False)
    session.answer(term)
    assert_waiting(term)
    term.send(b"k")
    term.expect_text(stage(2))


# (where the output is cut off, what is typed ahead, what the file takes before it is full, and
# whether a key then answers a pause): a question that could not be written waits for no answer
CUT_OFF = [
    ("at the second question", b"0\r",
     f"{expected.EXERCISE}\n{expected.START_QUESTION}\n".encode(), False),
    ("before the first prompt", b"0\ry\r", (expected.QUESTIONS + expected.stage("0", 1)).encode(),
     False),
    ("one byte short of the last line end", b"0\rn\r",
     expected.transcript("0", False).encode()[:-1], True),
]


@pytest.mark.parametrize("typed,room,key", [row[1:] for row in CUT_OFF],
                         ids=[row[0] for row in CUT_OFF])
def test_output_that_cannot_be_written_ends_the_run_with_status_1(session, typed, room, key):
    # Output to a file with room for so many bytes; the answers are typed ahead. A prompt that
    # cannot be written is not waited at.
    master, slave = os.openpty()

    def limit_the_file():
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(room), len(room)))

    try:
        with tempfile.TemporaryFile() as out:
            original = termios.tcgetattr(slave)
            os.write(master, typed)
            posl = subprocess.Popen([session.program.posl], stdin=slave, stdout=out,
                                    stderr=subprocess.PIPE, start_new_session=True,
                                    preexec_fn=limit_the_file, env=without_locale())
            try:
                if key:
                    deadline = time.monotonic() + LIMIT
                    while not is_key_mode(termios.tcgetattr(slave)):
                        assert time.monotonic() < deadline, "no key mode at the pause"
                        time.sleep(0.005)
                    os.write(master, b"k")
                _, err = posl.communicate(timeout=LIMIT)
            finally:
                posl.kill()
            out.seek(0)
            assert out.read() == room
        assert err == expected.not_written(os.strerror(errno.EFBIG)).encode()
        assert posl.returncode == 1
        assert termios.tcgetattr(slave) == original
    finally:
        os.close(master)
        os.close(slave)
