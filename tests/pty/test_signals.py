"""Signals at a terminal: each that ends a program, at a pause and while a write blocks; many
descriptors; a signal ignored from the start; two at once; a stop that a SIGCONT cancels."""
import os
import re
import resource
import signal

import pytest

from expected import PAUSES
from terminal import (PLAIN_SIGNALS, PROMPT, assert_ended, assert_quiet, cpu_ticks,
                      fg_then_keys_while_the_write_blocks, finish, process_state,
                      send_key_with_output_suspended, spin)

# Every signal whose default action ends a program, the fault signals sent by kill included.
FATAL = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP,
         signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV,
         signal.SIGUSR2, signal.SIGPIPE, signal.SIGALRM, signal.SIGTERM, signal.SIGSTKFLT,
         signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO,
         signal.SIGPWR, signal.SIGSYS, signal.SIGRTMIN + 1, signal.SIGRTMAX]


def name_of(sig):
    return signal.Signals(sig).name if sig < signal.SIGRTMIN else f"RT {sig}"


@pytest.mark.parametrize("sig", FATAL, ids=name_of)
def test_a_fatal_signal_at_a_pause_restores_the_terminal_then_acts(session, sig):
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    os.kill(term.pid, sig)
    assert_ended(term, 128 + sig)


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGTSTP],
                         ids=name_of)
def test_a_signal_acts_while_a_write_blocks(session, sig):
    # Ctrl-S suspends the terminal's output; a key then makes the program write the next stage,
    # which blocks. A signal must act at once all the same; what the shell says of it shows once
    # Ctrl-Q lets the output go on.
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    send_key_with_output_suspended(term)
    assert_quiet(term, "wrote with its output suspended")
    os.kill(term.pid, sig)
    assert term.wait_until(
        lambda: process_state(term.pid) == "T" if sig == signal.SIGTSTP
        else not os.path.exists(f"/proc/{term.pid}")), "the signal did not act"
    assert term.settings() == term.original
    term.send(b"\x11")
    if sig == signal.SIGTSTP:
        assert term.expect_text(b"stopped=148\r\n") == b""
        fg_then_keys_while_the_write_blocks(term)
        assert_quiet(term, "went on without a key")
        finish(term, PAUSES - 4)
    else:
        assert term.expect_text(b"status=%d\r\n" % (128 + sig)) == b""


@pytest.mark.parametrize("end", ["keys to the end", "Ctrl-C"])
def test_descriptors_numbered_past_any_fd_set_do_not_matter(session, end):
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard < 3100:
        pytest.skip(f"the descriptor limit {hard} is too low")
    term = session.at_first_pause("--descriptors", "3000", env=PLAIN_SIGNALS)
    spent = cpu_ticks(term.pid)
    assert_quiet(term, "went on without a key")
    assert cpu_ticks(term.pid) - spent <= 5, "the pause spins"
    if end == "Ctrl-C":
        term.send(b"\x03")
        assert_ended(term, 130)
    else:
        finish(term, PAUSES - 1)


@pytest.mark.parametrize("how", ["--ignore", "--block"], ids=["ignored", "blocked"])
def test_a_signal_ignored_or_blocked_from_the_start_stays_so(session, how):
    term = session.at_first_pause(how, "USR1")
    os.kill(term.pid, signal.SIGUSR1)
    assert_quiet(term, "went on after the signal")
    assert term.in_key_mode()
    finish(term, PAUSES - 1)


# (what is sent, in order: a signal or keys; the stop that the shell then reports, if any,
# after which it resumes the job with fg; the status it ends with, or None when the run goes on)
TWO_AT_ONCE = [
    ("Ctrl-C and Ctrl-Z in one write", [b"\x03\x1a"], None, 130),
    ("INT, TERM", [signal.SIGINT, signal.SIGTERM], None, 130),
    ("HUP, TERM", [signal.SIGHUP, signal.SIGTERM], None, 129),
    ("TSTP, XCPU", [signal.SIGTSTP, signal.SIGXCPU], signal.SIGTSTP, 128 + signal.SIGXCPU),
    ("TSTP, TTIN", [signal.SIGTSTP, signal.SIGTTIN], signal.SIGTSTP, None),
]


@pytest.mark.parametrize("gap", [0, 20e-6], ids=["sent back to back", "sent 20 us apart"])
@pytest.mark.parametrize("sends,stop,status", [row[1:] for row in TWO_AT_ONCE],
                         ids=[row[0] for row in TWO_AT_ONCE])
def test_two_signals_act_as_on_a_plain_program(session, sends, stop, status, gap):
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    for what in sends:
        if isinstance(what, bytes):
            term.send(what)
        else:
            try:
                os.kill(term.pid, what)
            except ProcessLookupError:
                pass  # the first signal has ended it already
        spin(gap)
    if stop is not None:
        term.expect_text(b"stopped=%d\r\n" % (128 + stop))
        assert term.settings() == term.original
        term.send(b"fg\r")
    if status is None:
        finish(term, PAUSES - 1)
    else:
        assert_ended(term, status)


# Without signalfd this cannot hold, the limit that the README names: the stop is sent again from
# a handler, and a SIGCONT that comes just before that is lost.
@pytest.mark.unless("without_signalfd")
@pytest.mark.parametrize("run", range(3))
@pytest.mark.parametrize("gap", [0, 10e-6, 20e-6, 50e-6],
                         ids=["sent back to back", "sent 10 us apart", "sent 20 us apart",
                              "sent 50 us apart"])
def test_a_stop_that_a_sigcont_cancels_stops_nothing(session, gap, run):
    # SIGTSTP, then SIGCONT a little later. If the stop acted first, the SIGCONT continued the
    # program in the background, where it stops again as a job that wants the terminal: as a
    # reader, or, when the SIGCONT came before the shell had taken the terminal back, as one
    # whose terminal another job took meanwhile; if not, it still waits at its pause, in key
    # mode. Either way it must not stay stopped by the SIGTSTP.
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    os.kill(term.pid, signal.SIGTSTP)
    spin(gap)
    os.kill(term.pid, signal.SIGCONT)
    assert term.wait_until(lambda: term.quiet_for(0.3))
    reports = re.findall(rb"stopped=(\d+)", term.output[term.seen:])
    if process_state(term.pid) == "T":
        assert reports[-1:] in ([b"%d" % (128 + signal.SIGTTIN)], [b"%d" % (128 + signal.SIGTTOU)])
    else:
        # Stopped and continued in the foreground, it shows its prompt again.
        assert term.in_key_mode(), "not in key mode at the pause"
        assert re.sub(rb"stopped=\d+\r\n", b"", term.output[term.seen:]) in (b"", PROMPT)


@pytest.mark.needs("stop_shim_file")
@pytest.mark.unless("without_signalfd")
def test_a_stop_that_a_sigcont_cancels_as_the_terminal_is_restored_shows_nothing(session):
    # Ctrl-Z's signal wakes a pause, and just as the program has restored the terminal for it to
    # act, a SIGCONT cancels it: the program was never stopped, so it takes key mode again and
    # waits on, showing nothing, its prompt not again.
    term = session.start_stopping_at("after:tcsetattr:2", sig=signal.SIGCONT, told=True)
    session.answer(term)
    assert term.expect_text(PROMPT) == b""
    assert term.wait_until(lambda: term.in_key_mode() and process_state(term.pid) == "S")
    os.kill(term.pid, signal.SIGTSTP)
    assert term.expect_text(b"sent\r\n") == b""
    assert term.wait_until(lambda: term.in_key_mode() and process_state(term.pid) == "S")
    assert_quiet(term, "more than the pause's prompt")
    finish(term, PAUSES - 1)


@pytest.mark.needs("stop_shim_file")
@pytest.mark.unless("without_signalfd")
@pytest.mark.parametrize("call", range(3, 9))
def test_a_sigcont_after_any_look_at_the_pending_signals_cancels_a_stop_at_a_pause(session, call):
    # Ctrl-Z's signal at a pause, and a SIGCONT that the program sends itself just after its Nth
    # look at the pending signals, the first after the SIGTSTP being the third. Once the SIGCONT
    # is sent, the SIGTSTP must not stop the program; a stop that came before it is ended by fg.
    # Without signalfd a stop is sent again from a handler, where this cannot hold.
    term = session.start_stopping_at(f"after:sigpending:{call}", sig=signal.SIGCONT, told=True)
    session.answer(term)
    assert term.expect_text(PROMPT) == b""
    assert term.wait_until(lambda: term.in_key_mode() and process_state(term.pid) == "S")
    os.kill(term.pid, signal.SIGTSTP)
    _, first = term.expect(rb"sent\r\n|stopped=\d+\r\n")
    if first[0] == b"sent\r\n":
        # Not stopped; a SIGCONT in the moment after the program saw the stop pending, before it
        # let it act, is taken for the end of a stop, and shows the prompt again.
        assert term.wait_until(lambda: term.quiet_for(0.3))
        assert term.output[term.seen:] in (b"", PROMPT), "stopped after the SIGCONT"
        assert term.in_key_mode()
    else:
        assert first[0] == b"stopped=%d\r\n" % (128 + signal.SIGTSTP)
        term.send(b"fg\r")
    finish(term, PAUSES - 1)
