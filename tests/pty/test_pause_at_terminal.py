"""Each pause at a terminal: one key, unechoed; Ctrl-C; a terminal that is not the controlling one;
a prompt that cannot be written."""
import fcntl
import os
import resource
import signal
import subprocess
import tempfile
import termios

import expected
from expected import STAGE_LENGTHS
from terminal import LIMIT, RESULT, assert_ended, assert_waiting, stage


def test_each_pause_waits_for_one_unechoed_key(session):
    term = session.start()
    session.answer(term)
    for n in STAGE_LENGTHS[1:]:
        assert_waiting(term)
        term.send(b"k")
        assert term.expect_text(stage(n)) == b"\r\n"
    assert_waiting(term)
    term.send(b"\x1b[A")  # an arrow key: several bytes, one key
    assert term.expect_text(RESULT) == b"\r\n"
    assert_waiting(term)
    term.send(b" ")
    assert term.expect_text(b"status=0\r\n") == b"\r\n"
    assert term.settings() == term.original
    assert term.process.wait(timeout=LIMIT) == 0


def test_ctrl_c_at_a_pause_restores_the_terminal_and_ends_the_program(session):
    term = session.at_first_pause()
    term.send(b"\x03")
    assert_ended(term, 130)


def test_a_terminal_that_is_not_the_controlling_one_still_waits(session):
    term = session.open([session.program.posl], controlling=False)
    session.answer(term)
    assert_waiting(term)
    term.send(b"k")
    term.expect_text(stage(2))


def test_a_prompt_that_cannot_be_written_ends_the_run_without_waiting(session):
    # Output to a file that is full just before the first prompt; the answers are typed ahead.
    before_prompt = (expected.QUESTIONS + expected.stage("0", 1)).encode()
    master, slave = os.openpty()

    def limit_the_file():
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(before_prompt), len(before_prompt)))

    try:
        with tempfile.TemporaryFile() as out:
            original = termios.tcgetattr(slave)
            os.write(master, b"0\ry\r")
            posl = subprocess.Popen([session.program.posl], stdin=slave, stdout=out,
                                    stderr=subprocess.PIPE, start_new_session=True,
                                    preexec_fn=limit_the_file)
            try:
                _, err = posl.communicate(timeout=LIMIT)
            finally:
                posl.kill()
            out.seek(0)
            assert out.read() == before_prompt
        assert err == expected.NOT_WRITTEN.encode()
        assert posl.returncode == 1
        assert termios.tcgetattr(slave) == original
    finally:
        os.close(master)
        os.close(slave)
