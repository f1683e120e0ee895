"""Ctrl-Z at a pause, then what a user does with the stopped job; the terminal changing hands
while the program waits; changes made while it is stopped; Ctrl-Z right after a key."""
import os
import signal
import termios
import time

import pytest

from expected import PAUSES, STAGE_LENGTHS
from terminal import (LIMIT, PLAIN_SIGNALS, PROMPT, RESULT, assert_ended, assert_quiet,
                      changed_by_the_shell, copy_of, fg_with_the_settings_found, finish, key_mode,
                      process_state, spin, stage, waits_for_a_key, without)

# (name, the stop signal, what the user tells the shell after the stop, the job shell's options);
# SIGTSTP is Ctrl-Z at the keyboard, the others come from kill.
STOPPED_JOBS = [
    ("Ctrl-Z, fg, keys to the end", signal.SIGTSTP, ["fg"], []),
    ("Ctrl-Z, kill %1", signal.SIGTSTP, ["kill"], []),
    ("Ctrl-Z, bg, kill %1", signal.SIGTSTP, ["bg", "kill"], []),
    ("Ctrl-Z, bg, fg, keys to the end", signal.SIGTSTP, ["bg", "fg"], []),
    ("SIGTTIN, fg, keys to the end", signal.SIGTTIN, ["fg"], []),
    ("SIGTTOU, kill %1", signal.SIGTTOU, ["kill"], []),
    ("SIGTTOU ignored: Ctrl-Z, bg, fg", signal.SIGTSTP, ["bg", "fg"], ["--ignore", "TTOU"]),
    ("SIGTTIN and SIGTTOU ignored: Ctrl-Z, bg", signal.SIGTSTP, ["bg"],
     ["--ignore", "TTIN", "--ignore", "TTOU"]),
    # Its stop as a reader in the background is seen to end, though no handler hears of it.
    ("SIGCONT ignored: Ctrl-Z, bg, fg", signal.SIGTSTP, ["bg", "fg"], ["--ignore", "CONT"]),
    ("SIGCONT blocked: Ctrl-Z, bg, fg", signal.SIGTSTP, ["bg", "fg"], ["--block", "CONT"]),
]


@pytest.mark.parametrize("stop,steps,shell_options", [row[1:] for row in STOPPED_JOBS],
                         ids=[row[0] for row in STOPPED_JOBS])
def test_a_stopped_job_can_be_resumed_continued_and_ended(session, stop, steps, shell_options):
    term = session.at_first_pause(*shell_options, env=PLAIN_SIGNALS)
    if stop == signal.SIGTSTP:
        term.send(b"\x1a")
    else:
        os.kill(term.pid, stop)
    term.expect_text(b"stopped=%d\r\n" % (128 + stop))
    assert term.settings() == term.original
    nothing_stops = shell_options.count("--ignore") == 2
    for step in steps:
        term.send(step.encode() + b"\r")
        if step == "bg" and not nothing_stops:
            # Continued in the background, it stops again as soon as it wants a key, as any
            # background reader does ("tty input"), and leaves the terminal alone.
            term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGTTIN))
            assert term.settings() == term.original
    if steps[-1] == "fg":
        finish(term, PAUSES - 1)
    elif nothing_stops:
        # Nothing can stop it in the background: each pause passes without a key, and the
        # settings are left to the shell, which holds the terminal.
        rest = b"".join(b"\r\n" + stage(n) + PROMPT for n in STAGE_LENGTHS[1:])
        assert term.expect_text(b"status=0\r\n") == (
            b"bg\r\n" + rest + b"\r\n" + RESULT + PROMPT + b"\r\n")
        assert term.settings() == term.original
    else:
        assert_ended(term, 128 + signal.SIGTERM)


def test_after_ctrl_z_and_fg_at_a_pause_its_prompt_is_shown_again(session):
    # The shell's lines hide the prompt: after fg it comes again, on a line of its own, and the
    # pause goes on as before. A SIGSTOP from elsewhere, which no shell reports, shows nothing.
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    term.send(b"\x1a")
    term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGTSTP))
    term.send(b"fg\r")
    assert term.expect_text(PROMPT) == b"fg\r\n"
    assert term.wait_until(term.in_key_mode)
    assert_quiet(term, "went on without a key")
    term.send(b"k")
    assert term.expect_text(PROMPT) == b"\r\n" + stage(2)
    finish(term, PAUSES - 2)


def test_a_stop_at_a_later_pause_takes_key_mode_at_fg_after_a_stop_in_the_background(session):
    # Ctrl-Z and bg at the first pause: the program stops itself as a reader, and fg brings it
    # back. At the next pause a SIGSTOP, the shell's own settings, and fg: the SIGCONT must still
    # take key mode at once, as after any stop.
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    term.send(b"\x1a")
    term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGTSTP))
    term.send(b"bg\r")
    term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGTTIN))
    term.send(b"fg\r")
    assert term.expect_text(PROMPT) == b"fg\r\n"
    assert term.wait_until(term.in_key_mode)
    term.send(b"k")
    assert term.expect_text(PROMPT) == b"\r\n" + stage(2)
    assert term.wait_until(lambda: waits_for_a_key(term))
    os.kill(term.pid, signal.SIGSTOP)
    term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGSTOP))
    fg_with_the_settings_found(term)
    assert term.wait_until(term.in_key_mode), "no key mode after fg"
    term.send(b"k")
    assert term.expect_text(PROMPT) == b"\r\n" + stage(4)
    finish(term, PAUSES - 3)


# (name, how the terminal changes hands: by a SIGSTOP and bg, or another job takes it; the job
# shell's options, the stop the program then meets): a job that would read stops with SIGTTIN,
# and failing that, with SIGTTIN ignored, with SIGTTOU.
HANDS_CHANGED = [
    ("SIGSTOP, bg, a key", signal.SIGSTOP, [], signal.SIGTTIN),
    ("another job takes the terminal, a key", signal.SIGUSR1, [], signal.SIGTTIN),
    ("SIGTTIN ignored: another job takes the terminal, a key", signal.SIGUSR1,
     ["--ignore", "TTIN"], signal.SIGTTOU),
]


@pytest.mark.parametrize("by,shell_options,stop", [row[1:] for row in HANDS_CHANGED],
                         ids=[row[0] for row in HANDS_CHANGED])
def test_nothing_is_done_from_the_background(session, by, shell_options, stop):
    # At a pause the terminal changes hands without the program's knowing: a SIGSTOP and bg, or
    # another job taking the foreground. The shell then sets its own settings and a key is
    # typed; the program must stop as any job that would read its terminal, and leave the
    # shell's settings alone, then go on once it is back in the foreground.
    term = session.at_first_pause(*shell_options, env=PLAIN_SIGNALS)
    if by == signal.SIGSTOP:
        os.kill(term.pid, signal.SIGSTOP)
        term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGSTOP))
    else:
        # The job shell's signal to take the terminal, as another job's fg would.
        os.kill(term.process.pid, signal.SIGUSR1)
        term.expect_text(b"took\r\n")
    shell = changed_by_the_shell(term.original)
    termios.tcsetattr(term.slave, termios.TCSANOW, shell)
    if by == signal.SIGSTOP:
        term.send(b"bg\r")
    term.send(b"\r")
    term.expect_text(b"stopped=%d\r\n" % (128 + stop))
    assert term.quiet_for(0.3)
    assert term.settings() == shell
    term.send(b"fg\r")
    # The shell's change is kept, and given back at the end.
    finish(term, PAUSES - 1, shell)


def echo_and_line_editing_off(settings):
    """`settings` as less leaves them: no echo, no line editing, the rest as found."""
    changed = copy_of(settings)
    changed[3] &= ~(termios.ECHO | termios.ICANON)
    for at in (termios.VMIN, termios.VTIME):  # numbers, as tcgetattr gives them then
        if isinstance(changed[6][at], bytes):
            changed[6][at] = ord(changed[6][at])
    return changed


# (name, the stop, what another program changes meanwhile). After Ctrl-Z the program has given
# the terminal back, so that even what key mode sets is the other program's to change, as less
# turns echo and line editing off; stopped by SIGSTOP in key mode, the program still holds those.
CHANGES_WHILE_STOPPED = [
    ("SIGSTOP, then IXON off", signal.SIGSTOP, lambda settings: without(settings, termios.IXON)),
    ("Ctrl-Z, then IXON off", signal.SIGTSTP, lambda settings: without(settings, termios.IXON)),
    ("Ctrl-Z, then echo and line editing off", signal.SIGTSTP, echo_and_line_editing_off),
]


@pytest.mark.parametrize("stop,change", [row[1:] for row in CHANGES_WHILE_STOPPED],
                         ids=[row[0] for row in CHANGES_WHILE_STOPPED])
def test_changes_made_while_the_program_is_stopped_are_kept(session, stop, change):
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    if stop == signal.SIGTSTP:
        term.send(b"\x1a")
    else:
        os.kill(term.pid, stop)
    term.expect_text(b"stopped=%d\r\n" % (128 + stop))
    termios.tcsetattr(term.slave, termios.TCSANOW, change(term.settings()))
    term.send(b"fg\r")
    assert term.wait_until(lambda: process_state(term.pid) != "T")
    assert term.wait_until(term.in_key_mode)
    assert term.settings() == key_mode(change(term.original)), "the change was undone"
    finish(term, PAUSES - 1, change(term.original))


def test_ctrl_z_right_after_a_key_never_leaves_the_terminal_changed(session):
    # Ctrl-Z at delays from 0 to 500 us after a key, at every pause of whole runs: 60 samples
    # however long they take, and more, up to 180, while a minute lasts. Each stop, and each
    # run's end, must find the terminal as it was.
    # In a sanitized build, LeakSanitizer stops the program with ptrace as it exits, and a
    # Ctrl-Z just then livelocks the two; the sweep tests the terminal, not leaks.
    budget = time.monotonic() + 60
    sample = 0
    while sample < 60 or (sample < 180 and time.monotonic() < budget):
        term = session.start(env=PLAIN_SIGNALS)
        session.answer(term)
        while term.wait_until(lambda: term.in_key_mode() or term.ended()) and not term.ended():
            term.send(b"k")
            delay = 500e-6 * (sample * 7 % 64) / 63
            spin(delay)
            term.send(b"\x1a")
            sample += 1
            # After the last key the Ctrl-Z may reach the shell, which ignores it.
            term.wait_until(lambda: b"stopped=" in term.output[term.seen:] or term.ended())
            if not term.ended():
                term.expect_text(b"stopped=148\r\n")
                assert term.settings() == term.original, f"{delay * 1e6:.0f} us"
                term.send(b"fg\r")
        assert term.process.wait(timeout=LIMIT) == 0
        assert term.settings() == term.original
        term.close()
