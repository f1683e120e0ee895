"""The terminal changing hands at the worst moments: a stop that lands between the program's
check that it is in the foreground and its act on the terminal, or between its look at the
settings and its read, continues that no SIGCONT announces, limits lowered under it, a SIGSTOP
while a write blocks, and a job whose shell has gone.

A stop lands exactly where a test wants it through the library that POSL_TEST names as
stop_shim_file (see stop_shim.cpp): the tests that need it are not generated without it, as for a
static program.
"""
import os
import resource
import signal
import termios

import pytest

from expected import PAUSES, STAGE_LENGTHS
from terminal import (PLAIN_SIGNALS, PROMPT, assert_ended, assert_quiet, changed_by_the_shell,
                      child_of, fg_then_keys_while_the_write_blocks, fg_with_the_settings_found,
                      finish, has_ended, process_state,
                      send_key_with_output_suspended, stage, through_pauses,
                      waits_for_a_key)

# A stop as the shell reports it: 128 and the signal's number.
STOPPED = {sig: b"stopped=%d\r\n" % (128 + sig)
           for sig in (signal.SIGSTOP, signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU)}


def left_alone_then_on_after_fg(term, shell):
    """Stopped in the background at the first pause, the program left the shell's settings and
    printed nothing; after fg that pause shows its prompt again and takes its key, and the run
    goes on to its end."""
    assert term.settings() == shell, "changed from the background"
    assert_quiet(term, "went on in the background")
    term.send(b"fg\r")
    assert term.expect_text(PROMPT) == b"fg\r\n"
    assert term.wait_until(term.in_key_mode), "no key mode after fg"
    term.send(b"k")
    assert term.expect_text(PROMPT) == b"\r\n" + stage(2)
    finish(term, PAUSES - 2, shell)


# (name, where the stop lands, what comes before it at the first pause). In the background the
# act is refused, the shell's settings stay, and the program stops as any job that would read its
# terminal, with SIGTTIN; after fg it goes on as if nothing had happened.
STOPS_BETWEEN = [
    ("before the settings are read for key mode", "before:tcgetattr:1", ""),
    ("before key mode is set", "before:tcsetattr:1", ""),
    ("before the first read of a key", "before:read:1", ""),
    ("after a read that found no key, before the sleep", "after:read:1", ""),
    ("after Ctrl-Z and fg, before key mode is set again", "before:tcsetattr:3", "ctrl-z"),
    ("after another job took the terminal, once the program is back in the foreground",
     "before:tcsetattr:2", "taken"),
]


@pytest.mark.needs("stop_shim_file")
@pytest.mark.parametrize("place,before", [row[1:] for row in STOPS_BETWEEN],
                         ids=[row[0] for row in STOPS_BETWEEN])
def test_a_stop_between_a_check_and_its_act_then_bg_changes_nothing(session, place, before):
    term = session.start_stopping_at(place)
    session.answer(term)
    assert term.expect_text(PROMPT) == b""
    if before == "ctrl-z":
        assert term.wait_until(lambda: waits_for_a_key(term))
        term.send(b"\x1a")
        term.expect_text(STOPPED[signal.SIGTSTP])
        term.send(b"fg\r")
        term.expect_text(b"fg\r\n")
    elif before == "taken":
        assert term.wait_until(lambda: waits_for_a_key(term))
        os.kill(term.process.pid, signal.SIGUSR1)
        term.expect_text(b"took\r\n")
        termios.tcsetattr(term.slave, termios.TCSANOW, term.original)
        term.send(b"\r")
        term.expect_text(STOPPED[signal.SIGTTIN])
        term.send(b"fg\r")
        term.expect_text(b"fg\r\n")
    term.expect_text(STOPPED[signal.SIGSTOP])
    # The shell takes the terminal with settings of its own, as bash does.
    shell = changed_by_the_shell(term.original)
    termios.tcsetattr(term.slave, termios.TCSANOW, shell)
    term.send(b"bg\r")
    term.expect_text(b"bg\r\n")
    assert term.expect_text(STOPPED[signal.SIGTTIN]) == b""
    left_alone_then_on_after_fg(term, shell)


# (name, where a SIGSTOP lands): after the program's last look at the settings and before its
# read, each side of the point from which a SIGCONT is let in to take key mode again.
STOPS_BEFORE_A_READ = [
    ("after the look at the settings", "after:tcgetattr:2"),
    ("as the read's check that it is in the foreground begins", "before:sigpending:2"),
    ("just before the read", "before:read:1"),
]


@pytest.mark.needs("stop_shim_file")
@pytest.mark.parametrize("place", [row[1] for row in STOPS_BEFORE_A_READ],
                         ids=[row[0] for row in STOPS_BEFORE_A_READ])
def test_a_stop_between_the_look_and_the_read_then_fg_with_the_shells_settings_reads_in_key_mode(
        session, place):
    # The shell takes the terminal back with its own settings, echo and line editing on, and fg
    # gives it to the program again without them, as dash does: the pause must read its key in
    # key mode, unechoed and without Enter.
    term = session.start_stopping_at(place)
    session.answer(term)
    assert term.expect_text(PROMPT) == b""
    term.expect_text(STOPPED[signal.SIGSTOP])
    fg_with_the_settings_found(term)
    assert term.wait_until(term.in_key_mode), "no key mode after fg"
    term.send(b"k")
    assert term.expect_text(PROMPT) == b"\r\n" + stage(2)
    finish(term, PAUSES - 2)


@pytest.mark.needs("stop_shim_file")
@pytest.mark.unless("without_signalfd")
def test_a_stop_as_the_sleep_wakes_for_a_signal_keeps_the_shells_change(session):
    # A SIGTERM wakes the first pause's sleep, and a SIGSTOP lands just after it, before the
    # terminal is restored for the SIGTERM to act. The shell changes the settings while the
    # program is stopped; after fg the restore must keep that change, and the SIGTERM then acts.
    # Without signalfd the SIGTERM acts in its handler, within the sleep.
    term = session.start_stopping_at("after:ppoll:1")
    session.answer(term)
    assert term.expect_text(PROMPT) == b""
    assert term.wait_until(lambda: term.in_key_mode() and process_state(term.pid) == "S")
    os.kill(term.pid, signal.SIGTERM)
    term.expect_text(STOPPED[signal.SIGSTOP])
    shell = changed_by_the_shell(term.original)
    termios.tcsetattr(term.slave, termios.TCSANOW, shell)
    term.send(b"fg\r")
    assert_ended(term, 128 + signal.SIGTERM, shell)


@pytest.mark.needs("stop_shim_file")
def test_the_settings_restored_are_those_at_fg_not_those_found_in_the_background(session):
    # Stopped before it reads the settings for its first pause, the program is continued in the
    # background while another program (less) has echo and line editing off: it finds those
    # settings, and stops as a reader. That program then ends, leaving the shell's, and fg
    # brings the program back under a shell that sets nothing of its own (dash): the run must
    # end with the settings as they were when fg came.
    term = session.start_stopping_at("before:tcgetattr:1")
    session.answer(term)
    assert term.expect_text(PROMPT) == b""
    term.expect_text(STOPPED[signal.SIGSTOP])
    termios.tcsetattr(term.slave, termios.TCSANOW,
                      [*term.original[:3], term.original[3] & ~(termios.ECHO | termios.ICANON),
                       *term.original[4:]])
    less = term.settings()
    term.send(b"bg\r")
    assert term.expect_text(STOPPED[signal.SIGTTIN]) == b""
    assert term.settings() == less, "changed from the background"
    shell = changed_by_the_shell(term.original)
    termios.tcsetattr(term.slave, termios.TCSANOW, shell)
    term.send(b"fg\r")
    term.expect_text(b"fg\r\n")
    finish(term, PAUSES - 1, shell)


# (name, the job shell's options, whether the job is stopped, given the shell's settings and
# continued in the background before its shell goes)
SHELL_GONE = [
    ("plain", [], False),
    ("SIGTTOU ignored", ["--ignore", "TTOU"], False),
    ("SIGSTOP, the shell's settings, then bg", [], True),
]


@pytest.mark.parametrize("shell_options,stopped_first", [row[1:] for row in SHELL_GONE],
                         ids=[row[0] for row in SHELL_GONE])
def test_a_job_whose_shell_has_gone_ends_once_its_last_line_is_written(
        session, adopted, shell_options, stopped_first):
    # sh -c 'posl; :' is the job. At the last pause Ctrl-S holds back the line end that the key
    # leads to; then the job's sh is killed, and the job shell takes the terminal back, as bash
    # does. The program is now an orphaned job in the background, which no stop can stop: once
    # Ctrl-Q lets its write go, it must end, leaving the settings to the shell, rather than try
    # for ever to stop itself. (Until sh has ended the job is no orphan, and a stop then stops it,
    # so that the orphaned group would be sent SIGHUP.)
    term = session.start("--stay", *shell_options, env=PLAIN_SIGNALS,
                         command=["/bin/sh", "-c", '"$0"; :', session.program.posl])
    sh, term.pid = term.pid, child_of(term.pid)
    session.answer(term)
    term.expect_text(PROMPT)
    through_pauses(term, PAUSES - 1)
    send_key_with_output_suspended(term)
    if stopped_first:
        os.killpg(sh, signal.SIGSTOP)
        assert term.wait_until(lambda: process_state(term.pid) == "T")
        assert term.wait_until(lambda: os.tcgetpgrp(term.master) != sh)
        termios.tcsetattr(term.slave, termios.TCSANOW, changed_by_the_shell(term.original))
        os.killpg(sh, signal.SIGCONT)
        # A group left orphaned with one of them stopped would be sent SIGHUP.
        assert term.wait_until(lambda: process_state(term.pid) != "T")
    os.kill(sh, signal.SIGKILL)
    assert term.wait_until(lambda: has_ended(sh)), "sh did not end"
    assert term.wait_until(lambda: os.tcgetpgrp(term.master) != sh), "the terminal not taken"
    left = term.settings()
    term.send(b"\x11")
    assert adopted(term.pid) == 0
    shell_said = [b"stopped=147\r\n"] if stopped_first else []
    assert term.wait_until(lambda: b"status=137\r\n" in term.output[term.seen:])
    shown = term.output[term.seen:]
    for said in [*shell_said, b"status=137\r\n"]:
        shown = shown.replace(said, b"", 1)
    assert shown == b"\r\n"
    assert term.settings() == left


@pytest.mark.needs("stop_shim_file")
def test_a_stop_just_after_the_settings_are_restored_at_the_end_leaves_them_restored(session):
    # The SIGCONT of fg comes while the run ends, its settings restored: no handler may take key
    # mode again then.
    term = session.start_stopping_at("after:tcsetattr:2")
    session.answer(term)
    term.expect_text(PROMPT)
    through_pauses(term, PAUSES - 1)
    term.send(b"k")
    assert term.expect_text(STOPPED[signal.SIGSTOP]) == b"\r\n"
    assert term.settings() == term.original
    term.send(b"fg\r")
    assert_ended(term, 0)


# (name, the job shell's options, the stop met in the background): a job that must change its
# terminal stops with SIGTTOU, failing that with SIGTTIN.
GIVING_BACK = [
    ("SIGTTOU default", [], signal.SIGTTOU),
    ("SIGTTOU ignored", ["--ignore", "TTOU"], signal.SIGTTIN),
    ("SIGTTOU blocked", ["--block", "TTOU"], signal.SIGTTIN),
]


@pytest.mark.needs("stop_shim_file")
@pytest.mark.parametrize("shell_options,stop", [row[1:] for row in GIVING_BACK],
                         ids=[row[0] for row in GIVING_BACK])
def test_a_stop_just_before_the_settings_are_given_back_then_bg(session, shell_options, stop):
    term = session.start_stopping_at("before:tcsetattr:2", *shell_options)
    session.answer(term)
    assert term.expect_text(PROMPT) == b""
    through_pauses(term, PAUSES - 1)
    term.send(b"k")
    assert term.expect_text(STOPPED[signal.SIGSTOP]) == b"\r\n"
    shell = changed_by_the_shell(term.original)
    termios.tcsetattr(term.slave, termios.TCSANOW, shell)
    term.send(b"bg\r")
    term.expect_text(b"bg\r\n")
    assert term.expect_text(STOPPED[stop]) == b""
    assert term.settings() == shell, "changed from the background"
    term.send(b"fg\r")
    term.expect_text(b"fg\r\n")
    # What the shell set while the program was stopped is what the run ends with.
    assert_ended(term, 0, shell)


@pytest.mark.parametrize("how", ["--ignore", "--block"],
                         ids=["SIGCONT ignored", "SIGCONT blocked"])
def test_key_mode_comes_back_after_a_stop_that_no_sigcont_announces(session, how):
    # Started with SIGCONT ignored or blocked, the program hears of no continue. Stopped at a
    # pause, it finds the shell's settings when it goes on: the key that ends that pause is read
    # as the terminal gives it, and from then on key mode is back.
    term = session.at_first_pause(how, "CONT", env=PLAIN_SIGNALS)
    os.kill(term.pid, signal.SIGSTOP)
    term.expect_text(STOPPED[signal.SIGSTOP])
    fg_with_the_settings_found(term)
    term.send(b"\r")
    assert term.expect_text(PROMPT) == b"\r\n" + b"\r\n" + stage(2)
    assert term.wait_until(term.in_key_mode), "no key mode at the next pause"
    assert_quiet(term, "went on without a key")
    term.send(b"\x7f")
    assert term.expect_text(PROMPT) == b"\r\n" + stage(4)
    finish(term, PAUSES - 3)


@pytest.mark.parametrize("how", ["--ignore", "--block"],
                         ids=["SIGCONT ignored", "SIGCONT blocked"])
def test_a_stop_after_the_last_key_that_no_sigcont_announces_keeps_the_shells_change(
        session, how):
    # The last key makes the program write its last line end, which Ctrl-S holds back; stopped
    # there, it finds the shell's settings when it goes on, and gives back those, not its own.
    term = session.at_first_pause(how, "CONT", env=PLAIN_SIGNALS)
    through_pauses(term, PAUSES - 1)
    send_key_with_output_suspended(term)
    os.kill(term.pid, signal.SIGSTOP)
    assert term.wait_until(lambda: process_state(term.pid) == "T")
    shell = changed_by_the_shell(term.original)
    termios.tcsetattr(term.slave, termios.TCSANOW, shell)
    term.send(b"\x11")
    assert term.expect_text(STOPPED[signal.SIGSTOP]) == b""
    term.send(b"fg\r")
    assert term.expect_text(b"status=0\r\n") == b"fg\r\n\r\n"
    assert term.settings() == shell


@pytest.mark.parametrize("end", ["keys to the end", "Ctrl-C"])
def test_a_descriptor_limit_of_one_at_a_pause_leaves_every_pause_waiting(session, end):
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    resource.prlimit(term.pid, resource.RLIMIT_NOFILE, (1, 1))
    term.send(b"k")
    assert term.expect_text(PROMPT) == b"\r\n" + stage(2)
    assert_quiet(term, "went on without a key")
    if end == "Ctrl-C":
        term.send(b"\x03")
        assert_ended(term, 130)
    else:
        for n in STAGE_LENGTHS[2:]:
            term.send(b"k")
            assert term.expect_text(PROMPT) == b"\r\n" + stage(n)
            assert_quiet(term, "went on without a key")
        finish(term, PAUSES - len(STAGE_LENGTHS))


def test_a_sigstop_while_a_write_blocks_then_fg_takes_key_mode_at_once(session):
    # Ctrl-S, and a key makes the program write the next stage, which blocks. A SIGSTOP stops it
    # there; the shell takes the terminal with its own settings; Ctrl-S again, then fg, and keys
    # typed while the write still blocks must answer the next pauses, unechoed.
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    send_key_with_output_suspended(term)
    assert_quiet(term, "wrote with its output suspended")
    os.kill(term.pid, signal.SIGSTOP)
    termios.tcsetattr(term.slave, termios.TCSANOW, term.original)
    term.send(b"\x11")
    term.expect_text(STOPPED[signal.SIGSTOP])
    fg_then_keys_while_the_write_blocks(term)
    assert term.in_key_mode()
    assert_quiet(term, "went on without a key")
    finish(term, PAUSES - 4)


@pytest.mark.needs("stop_shim_file")
@pytest.mark.parametrize("sig", [signal.SIGTTOU, signal.SIGTTIN], ids=["SIGTTOU", "SIGTTIN"])
def test_a_job_stop_sent_from_elsewhere_during_an_act_still_stops_the_program(session, sig):
    # Sent by another process while the program sets key mode in the foreground, it is no
    # refusal of the kernel's: the program stops with it, the terminal given back, as it would
    # at any other moment of a pause, and goes on after fg.
    term = session.start_stopping_at("before:tcsetattr:1", sig=sig)
    session.answer(term)
    assert term.expect_text(PROMPT) == b""
    assert term.expect_text(STOPPED[sig]) == b""
    assert term.settings() == term.original
    term.send(b"fg\r")
    term.expect_text(b"fg\r\n")
    finish(term, PAUSES - 1)


# (name, the job shell's options): SIGTTOU as a job may find it, `trap "" TTOU` in a script
# leaving it ignored for the script's children. The kernel lets a job with it ignored or blocked
# change its terminal from the background; the program refuses itself that.
SIGTTOU_AS_FOUND = [
    ("SIGTTOU default", []),
    ("SIGTTOU ignored", ["--ignore", "TTOU"]),
    ("SIGTTOU blocked", ["--block", "TTOU"]),
]
# SIGCONT, which ends the program's own stop, as it may find it.
SIGCONT_AS_FOUND = [
    ("SIGCONT ignored", ["--ignore", "CONT"]),
    ("SIGCONT blocked", ["--block", "CONT"]),
]
# How the terminal passes to another job while the program waits for a key: a SIGSTOP at a
# pause, or one before key mode, then bg; or another job takes it.
STOPPED_AT_PAUSE, STOPPED_BEFORE_KEY_MODE, TAKEN = "stopped", "stopped before key mode", "taken"
TERMINAL_LOST = [
    pytest.param(STOPPED_AT_PAUSE, id="a SIGSTOP at a pause, then bg"),
    pytest.param(TAKEN, id="another job takes the terminal at a pause"),
    pytest.param(STOPPED_BEFORE_KEY_MODE, marks=pytest.mark.needs("stop_shim_file"),
                 id="a stop between the first prompt and key mode, then bg"),
]


# Each way to lose the terminal with each way to find SIGTTOU; and with SIGCONT unheard, but for
# a SIGSTOP and bg, which then leave the program asleep at its pause, as the README's limits say.
BACKGROUND_PAUSES = [
    pytest.param(lost.values[0], options, id=f"{lost.id}-{name}", marks=lost.marks)
    for lost in TERMINAL_LOST for name, options in SIGTTOU_AS_FOUND + [
        row for row in SIGCONT_AS_FOUND if lost.values[0] != STOPPED_AT_PAUSE]]


@pytest.mark.parametrize("lost,shell_options", BACKGROUND_PAUSES)
def test_a_pause_in_the_background_stops_as_a_reader_and_changes_nothing(
        session, lost, shell_options):
    # As cat does, the program stops with SIGTTIN, the stop of a job that wants to read, leaves
    # the shell's settings alone and prints nothing; after fg the same pause takes its key.
    if lost == STOPPED_BEFORE_KEY_MODE:
        term = session.start_stopping_at("before:tcsetattr:1", *shell_options)
        session.answer(term)
        assert term.expect_text(PROMPT) == b""
    else:
        term = session.at_first_pause(*shell_options, env=PLAIN_SIGNALS)
    if lost == TAKEN:
        os.kill(term.process.pid, signal.SIGUSR1)
        term.expect_text(b"took\r\n")
    else:
        if lost == STOPPED_AT_PAUSE:
            os.kill(term.pid, signal.SIGSTOP)
        term.expect_text(STOPPED[signal.SIGSTOP])
    shell = changed_by_the_shell(term.original)
    termios.tcsetattr(term.slave, termios.TCSANOW, shell)
    if lost == TAKEN:
        # A key wakes the program, which the terminal's echo shows.
        term.send(b"\r")
        assert term.expect_text(STOPPED[signal.SIGTTIN]) == b"\r\n"
    else:
        term.send(b"bg\r")
        assert term.expect_text(STOPPED[signal.SIGTTIN]) == b"bg\r\n"
    left_alone_then_on_after_fg(term, shell)
