#!/usr/bin/env python3
"""Runs posl in a real pseudo-terminal, the way a person at a console meets it.

Usage: pty_test.py PATH_TO_POSL
"""
import fcntl
import os
import select
import subprocess
import sys
import termios
import time
import unittest

POSL = ""
PROMPT = b"Press any key to continue . . ."
LIMIT = 10  # seconds to wait for anything the program should print


class Terminal:
    """A shell running `script` as the session leader of a fresh pseudo-terminal."""

    def __init__(self, script):
        self.master, self.slave = os.openpty()
        self.original = termios.tcgetattr(self.slave)
        self.output = b""
        self.seen = 0  # how much of the output earlier expectations have used up
        slave = self.slave

        def take_terminal():
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.shell = subprocess.Popen(
            ["bash", "-c", script], stdin=slave, stdout=slave, stderr=slave,
            start_new_session=True, preexec_fn=take_terminal,
            env=dict(os.environ, POSL=POSL))

    def close(self):
        if self.shell.poll() is None:
            self.shell.kill()
        self.shell.wait()
        os.close(self.master)
        os.close(self.slave)

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                self.output += os.read(self.master, 4096)
            except OSError:
                pass

    def expect(self, text):
        """Waits for `text` after what was seen so far and returns what came before it."""
        deadline = time.monotonic() + LIMIT
        while text not in self.output[self.seen:]:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {text!r} in {self.output[self.seen:]!r}")
            self._read(left)
        at = self.output.index(text, self.seen)
        before = self.output[self.seen:at]
        self.seen = at + len(text)
        return before

    def quiet_for(self, seconds):
        """True when nothing more is printed for `seconds`."""
        deadline = time.monotonic() + seconds
        size = len(self.output)
        while time.monotonic() < deadline:
            self._read(deadline - time.monotonic())
        return len(self.output) == size

    def settings(self):
        return termios.tcgetattr(self.slave)

    def wait_for_settings(self, check):
        """Waits until the terminal's settings satisfy `check`; false at the time limit."""
        deadline = time.monotonic() + LIMIT
        while not check(self.settings()):
            if time.monotonic() > deadline:
                return False
            time.sleep(0.01)
        return True

    def send(self, data):
        os.write(self.master, data)


def key_mode(attrs):
    return not attrs[3] & (termios.ICANON | termios.ECHO)


def line_mode(attrs):
    return attrs[3] & termios.ICANON and attrs[3] & termios.ECHO


def stage(n, posl):
    return b"dlina = %d\r\n%s\r\n" % (n, posl)


THUE_MORSE = b"0110100110010110100101100110100110010110011010010110100110010110"


class PauseAtTerminal(unittest.TestCase):
    def start(self, script):
        term = Terminal(script)
        self.addCleanup(term.close)
        return term

    def answer(self, term):
        term.expect(b"(0/1)\r\n")
        term.send(b"0\r")
        term.expect(b"(y/n)\r\n")
        term.send(b"y\r")
        # The terminal echoes what was typed at the questions, as usual.
        self.assertEqual(term.expect(stage(1, b"0")), b"y\r\n")

    def at_first_pause(self, script):
        """Starts `script`, answers 0 and y, and returns the terminal waiting at the first pause."""
        term = self.start(script)
        self.answer(term)
        self.assert_waiting(term)
        return term

    def assert_waiting(self, term):
        self.assertEqual(term.expect(PROMPT), b"")
        self.assertTrue(term.wait_for_settings(key_mode), "no key mode at the pause")
        self.assertTrue(term.quiet_for(0.3), "went on without a key")

    def test_each_pause_waits_for_one_unechoed_key(self):
        term = self.start('"$POSL"; echo "status=$?"')
        self.answer(term)
        for n in (2, 4, 8, 16, 32):
            self.assert_waiting(term)
            term.send(b"k")
            self.assertEqual(term.expect(stage(n, THUE_MORSE[:n])), b"\r\n")
        self.assert_waiting(term)
        term.send(b"\x1b[A")  # an arrow key: several bytes, one key
        self.assertEqual(term.expect(b"Poluchivshajasja posledovatel'nost':\r\n"), b"\r\n")
        self.assertEqual(term.expect(THUE_MORSE + b"\r\n"), b"")
        self.assert_waiting(term)
        term.send(b" ")
        self.assertEqual(term.expect(b"status=0\r\n"), b"\r\n")
        self.assertEqual(term.settings(), term.original)

    def test_ctrl_c_at_a_pause_restores_the_terminal_and_ends_the_program(self):
        term = self.at_first_pause('trap : INT; "$POSL"; echo "status=$?"')
        term.send(b"\x03")
        self.assertEqual(term.expect(b"status=130\r\n"), b"")
        self.assertTrue(line_mode(term.settings()))
        self.assertEqual(term.settings(), term.original)

    def test_ctrl_z_at_a_pause_restores_the_terminal_until_fg(self):
        term = self.at_first_pause('set -m; "$POSL"; echo "stopped=$?"; read -r; fg; echo "status=$?"')
        term.send(b"\x1a")
        term.expect(b"stopped=148\r\n")
        self.assertEqual(term.settings(), term.original)
        term.send(b"\r")  # the shell's read: the terminal echoes again
        self.assertTrue(term.wait_for_settings(key_mode), "the wait did not resume after fg")
        term.send(b"k")
        term.expect(stage(2, b"01"))
        for _ in range(6):
            term.expect(PROMPT)
            self.assertTrue(term.wait_for_settings(key_mode))
            term.send(b"k")
        term.expect(b"status=0\r\n")
        self.assertEqual(term.settings(), term.original)


if __name__ == "__main__":
    POSL = sys.argv.pop(1)
    unittest.main()
