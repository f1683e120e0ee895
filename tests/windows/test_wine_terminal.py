#!/usr/bin/env python3
"""Runs the Windows build under Wine in a real terminal (tmux) and checks that every pause holds
the program until a key is pressed.

Wine draws its console with escape sequences, so this test reads the screen that tmux keeps
rather than the raw bytes. It types only once Wine's console has taken the terminal into its own
mode: before that the terminal's line discipline would echo the keys and turn Enter into a line
feed, which the console does not take for Enter.

POSL_TEST names "wine_program", a script that starts the Windows build under Wine; says in
"wine_pause" whether each pause is Wine's PAUSE or the program's own prompt; and names
"wine_cmd_program", one that starts it from Wine's command
interpreter, for the tests of a refused argument, where it matters whether the program is alone
on its console ("" when there is none); and may name "locale_dir", the locales that the build
made, in which Wine takes a Russian user's language from LANG.
"""
import os
import shlex
import subprocess
import termios
import time

import pytest

from expected import (LATIN, PAUSES, PROMPT, RUSSIAN, STAGE_LENGTH, STAGES_QUESTION,
                      START_QUESTION, THUE_MORSE, WINE_PROMPT, refused, transcript)

REFUSAL = refused("--x").rstrip("\n")
LIMIT = 60  # seconds for anything to appear; Wine may still be setting up its prefix


class Screen:
    made = 0  # screens so far in this process: each has a tmux server of its own

    def __init__(self, command, columns=220):
        Screen.made += 1
        self.socket = f"posl-wine-{os.getpid()}-{Screen.made}"
        self.tmux("new-session", "-d", "-x", str(columns), "-y", "60", command)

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


@pytest.fixture
def screens():
    """Opens terminals, each running a command that then prints its status; closes every one."""
    opened = []

    def screen(*command, columns=220):
        opened.append(Screen(f"{shlex.join(command)}; echo status=$?; sleep {LIMIT}", columns))
        return opened[-1]
    yield screen
    for screen in opened:
        screen.close()


@pytest.fixture
def prompt(setup):
    return WINE_PROMPT if setup["wine_pause"] else PROMPT


# _getch gives an arrow as two codes, which answer one pause. Wine's PAUSE takes no arrow, and
# its console here gives the program no function key (F1 and F5 answer nothing), so no row has one.
KEYS = [pytest.param("k", id="letter"),
        pytest.param("Up", id="arrow", marks=pytest.mark.unless("wine_pause"))]


@pytest.mark.parametrize("key", KEYS)
def test_each_pause_holds_the_program_until_a_key(setup, screens, prompt, key):
    screen = screens(setup["wine_program"])
    screen.wait_until(lambda s: START_QUESTION in s and screen.in_console_mode(), "first question")
    screen.type("0", "Enter")
    screen.wait_until(lambda s: STAGES_QUESTION in s, "second question")
    screen.type("y", "Enter")
    for pauses in range(1, PAUSES + 1):
        screen.wait_until(lambda s: s.count(prompt) >= pauses, f"pause {pauses}")
        time.sleep(0.5)
        held = screen.text()
        assert held.count(prompt) == pauses, "went on without a key"
        assert held.count(STAGE_LENGTH) == min(pauses, PAUSES - 1)
        assert "status=" not in held
        screen.type(key)
    screen.wait_until(lambda s: "status=0" in s, "exit status 0")
    assert THUE_MORSE in screen.text()


@pytest.fixture
def wine_cmd(setup):
    return setup["wine_cmd_program"]


@pytest.mark.needs("wine_cmd_program")
def test_alone_on_its_console_it_waits_for_a_key_before_it_ends(setup, screens, prompt):
    # As after a drop on posl.exe: the console was made for it, and closes when it ends.
    screen = screens(setup["wine_program"], "--x")
    screen.wait_until(lambda s: REFUSAL in s and prompt in s, "refusal and prompt")
    time.sleep(0.5)
    assert "status=" not in screen.text(), "ended without a key"
    screen.type("k")
    screen.wait_until(lambda s: "status=2" in s, "exit status 2")


@pytest.mark.needs("wine_cmd_program")
def test_from_the_command_interpreter_it_ends_at_once(screens, wine_cmd, prompt):
    screen = screens(wine_cmd, "--x")
    screen.wait_until(lambda s: "status=2" in s, "exit status 2 without a key")
    assert REFUSAL in screen.text()
    assert prompt not in screen.text()


@pytest.mark.needs("locale_dir")
def test_a_russian_reader_gets_the_russian_texts_at_the_console_broken_to_fit(setup, screens):
    # The console of 80 columns fills 79 of them, and goes to the next line at the last.
    screen = screens("env", f"LOCPATH={setup['locale_dir']}", "LANG=ru_RU.UTF-8",
                     setup["wine_program"], columns=80)
    screen.wait_until(lambda s: RUSSIAN.START_QUESTION in s and screen.in_console_mode(),
                      "the first question in Russian")
    screen.type("0", "Enter")
    screen.wait_until(lambda s: RUSSIAN.STAGES_QUESTION in s, "the second question in Russian")
    screen.type("д", "Enter")
    for pauses in range(1, PAUSES + 1):
        screen.wait_until(lambda s: s.count(RUSSIAN.PROMPT) >= pauses, f"pause {pauses}")
        screen.type("k")
    screen.wait_until(lambda s: "status=0" in s, "exit status 0")
    lines = screen.text().rstrip("\n").split("\n")
    assert lines[-1] == "status=0"
    shown = lines[:-1]
    assert LATIN.search("\n".join(shown)) is None
    exercise = shown[:shown.index(RUSSIAN.START_QUESTION)]
    assert " ".join(exercise) == RUSSIAN.EXERCISE
    assert all(len(line) <= 79 for line in exercise), exercise
    whole = transcript("0", True, RUSSIAN).replace(RUSSIAN.EXERCISE, "\n".join(exercise))
    typed = whole.replace(RUSSIAN.START_QUESTION + "\n", RUSSIAN.START_QUESTION + "\n0\n")
    assert shown == typed.replace(RUSSIAN.STAGES_QUESTION + "\n",
                                  RUSSIAN.STAGES_QUESTION + "\nд\n").rstrip("\n").split("\n")
