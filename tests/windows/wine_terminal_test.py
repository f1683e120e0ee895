#!/usr/bin/env python3
"""Runs the Windows build under Wine in a real terminal (tmux) and checks that every pause holds
the program until a key is pressed.

Wine draws its console with escape sequences, so this test reads the screen that tmux keeps
rather than the raw bytes. It types only once Wine's console has taken the terminal into its own
mode: before that the terminal's line discipline would echo the keys and turn Enter into a line
feed, which the console does not take for Enter.

Usage: wine_terminal_test.py POSL_WINE PROMPT [POSL_WINE_CMD]
(POSL_WINE: a script that starts the Windows build under Wine; PROMPT: what each pause prints;
POSL_WINE_CMD: one that starts it from Wine's command interpreter, for the tests of a refused
argument, where it matters whether the program is alone on its console)
"""
import os
import termios
import shlex
import subprocess
import sys
import time
import unittest

POSL_WINE = ""
PROMPT = ""
POSL_WINE_CMD = ""
REFUSAL = "posl: nedopustimyj argument '--x'; spravka: posl --help"
LIMIT = 60  # seconds for anything to appear; Wine may still be setting up its prefix


class Screen:
    made = 0  # screens so far in this process: each has a tmux server of its own

    def __init__(self, command):
        Screen.made += 1
        self.socket = f"posl-wine-{os.getpid()}-{Screen.made}"
        self.tmux("new-session", "-d", "-x", "220", "-y", "60", command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def text(self):
        return self.tmux("capture-pane", "-p", "-t", "0")

    def wait_until(self, check, what):
        deadline = time.monotonic() + LIMIT
        while not check(self.text()):
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} on the screen:\n{self.text()}")
            time.sleep(0.05)

    def in_console_mode(self):
        """True once the console reads the terminal key by key, as Wine's does."""
        tty = self.tmux("display-message", "-p", "-t", "0", "#{pane_tty}").strip()
        fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return not termios.tcgetattr(fd)[3] & termios.ICANON
        finally:
            os.close(fd)

    def type(self, *keys):
        self.tmux("send-keys", "-t", "0", *keys)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


class WineTest(unittest.TestCase):
    def screen(self, *command):
        """A terminal running `command`, which then prints its status."""
        screen = Screen(f"{shlex.join(command)}; echo status=$?; sleep {LIMIT}")
        self.addCleanup(screen.close)
        return screen


class PauseUnderWine(WineTest):
    def test_each_pause_holds_the_program_until_a_key(self):
        screen = self.screen(POSL_WINE)
        screen.wait_until(lambda s: "(0/1)" in s and screen.in_console_mode(), "first question")
        screen.type("0", "Enter")
        screen.wait_until(lambda s: "(y/n)" in s, "second question")
        screen.type("y", "Enter")
        for pauses in range(1, 8):
            screen.wait_until(lambda s: s.count(PROMPT) == pauses, f"pause {pauses}")
            time.sleep(0.5)
            held = screen.text()
            self.assertEqual(held.count(PROMPT), pauses, "went on without a key")
            self.assertEqual(held.count("dlina = "), min(pauses, 6))
            self.assertNotIn("status=", held)
            screen.type("k")
        screen.wait_until(lambda s: "status=0" in s, "exit status 0")
        self.assertIn("0110100110010110100101100110100110010110011010010110100110010110",
                      screen.text())


class RefusalUnderWine(WineTest):
    def setUp(self):
        if not POSL_WINE_CMD:
            self.skipTest("no script for the command interpreter given")

    def test_alone_on_its_console_it_waits_for_a_key_before_it_ends(self):
        # As after a drop on posl.exe: the console was made for it, and closes when it ends.
        screen = self.screen(POSL_WINE, "--x")
        screen.wait_until(lambda s: REFUSAL in s and PROMPT in s, "refusal and prompt")
        time.sleep(0.5)
        self.assertNotIn("status=", screen.text(), "ended without a key")
        screen.type("k")
        screen.wait_until(lambda s: "status=2" in s, "exit status 2")

    def test_from_the_command_interpreter_it_ends_at_once(self):
        screen = self.screen(POSL_WINE_CMD, "--x")
        screen.wait_until(lambda s: "status=2" in s, "exit status 2 without a key")
        self.assertIn(REFUSAL, screen.text())
        self.assertNotIn(PROMPT, screen.text())


if __name__ == "__main__":
    POSL_WINE, PROMPT = sys.argv.pop(1), sys.argv.pop(1)
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        POSL_WINE_CMD = sys.argv.pop(1)
    unittest.main()
