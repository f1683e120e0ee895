"""Keys at a terminal: how many pauses a burst of bytes answers, keys apart in time, a key cut in
two by a signal, and keys typed ahead while a stage is printed."""
import os
import signal
import termios
import time

import pytest

from expected import STAGE_LENGTHS
from terminal import (LIMIT, PLAIN_SIGNALS, PROMPT, assert_at_pause, assert_quiet, bytes_read,
                      has_read, process_state, spin, stage)

# (what is sent, its bytes, how many pauses they answer, the locale if not UTF-8's)
KEYS_AT_ONCE = [
    ("two letters", b"ab", 2, None),
    ("three letters", b"xyz", 3, None),
    ("two arrows", b"\x1b[A\x1b[B", 2, None),
    ("a letter and an arrow", b"a\x1b[D", 2, None),
    ("two Cyrillic letters", "жы".encode(), 2, None),
    ("a three-byte and a four-byte character", "€😀".encode(), 2, None),
    ("Ctrl+Up, with parameters", b"\x1b[1;5A", 1, None),
    ("F5, ending in ~", b"\x1b[15~", 1, None),
    ("F1 as SS3", b"\x1bOP", 1, None),
    ("F1 to F5 at the Linux console", b"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", 5, None),
    ("Shift+F1 as SS3 with a parameter", b"\x1bO2P", 1, None),
    ("SS3 with two parameters", b"\x1bO1;2P", 1, None),
    ("rxvt's Shift+Home, ending in $, then a letter", b"\x1b[7$x", 2, None),
    ("rxvt's Ctrl+Shift+Home, ending in @", b"\x1b[7@", 1, None),
    ("Alt+x then y", b"\x1bxy", 2, None),
    ("Alt+Up", b"\x1b\x1b[A", 1, None),
    ("a lone Esc", b"\x1b", 1, None),
    ("Enter", b"\r", 1, None),
    # A byte that cannot continue a key starts the next one.
    ("KOI8-R text", "жы".encode("koi8-r"), 2, None),
    ("more KOI8-R text", "привет".encode("koi8-r"), 6, None),
    ("Latin-1 text", "éa".encode("latin-1"), 2, None),
    ("a UTF-8 character broken off", b"\xd0a", 2, None),
    ("bytes that begin no UTF-8 character", b"\xfa\xb4", 2, None),
    ("a CSI broken off by Esc", b"\x1b[\x1b[A", 2, None),
    ("a CSI broken off by Ctrl+Space, a NUL byte, then a letter", b"\x1b[\x00a", 3, None),
    ("SS3 broken off by Esc", b"\x1bO\x1bOP", 2, None),
    # In a single-byte encoding every byte is a key.
    ("UTF-8 bytes in the C locale", "жы".encode(), 4, {"LC_ALL": "C"}),
]


@pytest.mark.parametrize("keys,pauses,env", [row[1:] for row in KEYS_AT_ONCE],
                         ids=[row[0] for row in KEYS_AT_ONCE])
def test_each_key_answers_one_pause_and_the_rest_stay_queued(session, keys, pauses, env):
    term = session.at_first_pause(env=env)
    term.send(keys)
    for _ in range(pauses):
        term.expect_text(PROMPT)
    assert term.wait_until(term.in_key_mode), "no key mode at the pause"
    assert_quiet(term, "more pauses answered than keys sent")


# How long after the moment from which the rest of a key has its tenth of a second this process
# may act on it (send a byte, a signal) and still be sure that the act comes in time.
IN_TIME = 0.05


def act_in_time(term, ready, since, act, gap=0.0):
    """Waits until `ready()` holds, which it cannot before the time `since`, then `gap` seconds,
    and calls `act`; returns when it called it. None when the act ended more than `gap` and
    IN_TIME after ready() last failed: this process came late (a loaded machine), and cannot tell
    whether it was in time."""
    missed = since
    deadline = time.monotonic() + LIMIT
    while True:
        looked = time.monotonic()
        if ready():
            break
        assert looked < deadline, "never ready"
        missed = looked
        term.read(0.001)
    time.sleep(gap)
    began = time.monotonic()
    act()
    return began if time.monotonic() - missed < gap + IN_TIME else None


def until_in_time(run):
    """Runs `run` until a run of it was in time, five at most; each run that comes too late
    returns false, and five of them fail the test."""
    for _ in range(5):
        if run():
            return
    pytest.fail("this process came too late to time the rest of the key, five runs out of five")


# (the keys, each sent once the program has read the one before and sleeps, and that long after;
# how many pauses they answer). An Esc that nothing follows within its tenth of a second is a key.
KEYS_APART = [
    ("Esc twice, 50 ms apart", [b"\x1b"] * 2, 0.05, 2),
    ("Esc four times, 40 ms apart", [b"\x1b"] * 4, 0.04, 4),
    ("Esc, then a letter half a second later", [b"\x1b", b"a"], 0.5, 2),
    ("Esc, then a letter a quarter of a second later", [b"\x1b", b"a"], 0.25, 2),
]


@pytest.mark.parametrize("keys,gap,pauses", [row[1:] for row in KEYS_APART],
                         ids=[row[0] for row in KEYS_APART])
def test_an_esc_that_a_gap_follows_is_a_key_of_its_own(session, keys, gap, pauses):
    term = session.at_first_pause()
    for at, key in enumerate(keys):
        if at:
            # The gap is one only once the program has read the Esc before it and sleeps for
            # more, however loaded the machine; the sleep then makes it at least that long.
            assert term.wait_until(lambda: has_read(term, mark, len(keys[at - 1])))
            time.sleep(gap)
        mark = bytes_read(term.pid)
        term.send(key)
    for _ in range(pauses):
        term.expect_text(PROMPT)
    assert term.wait_until(term.in_key_mode), "no key mode at the pause"
    assert_quiet(term, "more pauses answered than keys sent")


def test_a_key_sent_slowly_late_in_a_pause_is_one_key(session):
    # A second into a pause, an Up key whose bytes come 20 ms apart: the rest of a key has its
    # tenth of a second from the key's last byte, not from the start of the pause.
    until_in_time(lambda: slow_key_late_in_a_pause(session))


def slow_key_late_in_a_pause(session):
    """One run of the test above; false when this process came too late to tell."""
    term = session.at_first_pause()
    time.sleep(1)
    mark = bytes_read(term.pid)
    sent = time.monotonic()
    term.send(b"\x1b")
    for count, byte in enumerate((b"[", b"A"), 1):
        # The program has read the bytes sent before, and the rest has its time from then.
        sent = act_in_time(term, lambda: has_read(term, mark, count), sent,
                           lambda: term.send(byte), gap=0.02)
        if sent is None:
            term.close()
            return False
    assert term.expect_text(PROMPT) == b"\r\n" + stage(2)
    assert term.wait_until(term.in_key_mode), "no key mode at the pause"
    assert_quiet(term, "more pauses answered than keys sent")
    return True


KEYS_CUT = [("Up", b"\x1b", b"[A"), ("a Cyrillic letter", b"\xd0", b"\xb6"),
            ("F1 as SS3", b"\x1b", b"OP"), ("Alt+x", b"\x1b", b"x"),
            ("Ctrl+Right", b"\x1b[1", b";5C")]
# How a key is cut: the signal that cuts it, and what comes before the rest of the key.
SIGCONT_ALONE = "a SIGCONT, then the rest"
STOPPED = "stopped, the rest, then SIGCONT"
STOPPED_SHELL_TAKES = "stopped, the shell's settings and fg, then the rest"
CTRL_Z = "Ctrl-Z, then fg, then the rest"
CUTS = [pytest.param(signal.SIGCONT, SIGCONT_ALONE, id="SIGCONT"),
        pytest.param(signal.SIGSTOP, STOPPED, id="SIGSTOP, the rest, SIGCONT"),
        pytest.param(signal.SIGSTOP, STOPPED_SHELL_TAKES,
                     id="SIGSTOP, the shell's settings, fg, the rest"),
        pytest.param(signal.SIGTSTP, CTRL_Z, id="SIGTSTP, then fg")]


@pytest.mark.parametrize("sig,how", CUTS)
@pytest.mark.parametrize("first,rest", [key[1:] for key in KEYS_CUT],
                         ids=[key[0] for key in KEYS_CUT])
def test_a_key_begun_before_a_signal_is_one_key(session, sig, how, first, rest):
    # The first bytes of a key, a signal 2 ms after the program has read them (and begun to
    # time the rest), the rest 3 ms after that, as over a slow link. SIGSTOP leaves the terminal
    # in key mode, and the rest comes while the program is stopped, with no shell to take the
    # terminal meanwhile; or a shell takes it and puts its own settings back, as bash does, and
    # fg gives it back. A stop for three tenths of a second lasts longer than the rest of a key
    # may take; the rest then comes once the program has the terminal in key mode again, and has
    # its tenth of a second afresh from then. A run in which this process came too late to act
    # within the program's tenth of a second is run again.
    until_in_time(lambda: key_split_by(session, sig, how, first, rest))


def key_split_by(session, sig, how, first, rest):
    """One run of the test above; false when this process came too late to tell."""
    if how == STOPPED:
        term = session.open([session.program.posl], env=dict(os.environ, **PLAIN_SIGNALS))
        session.answer(term)
        assert_at_pause(term)
    else:
        term = session.at_first_pause(env=PLAIN_SIGNALS)

    def cut():
        os.kill(term.pid, sig)
        if how == SIGCONT_ALONE:
            time.sleep(0.003)
            term.send(rest)

    mark = bytes_read(term.pid)
    sent = time.monotonic()
    term.send(first)
    # A byte that the program has not read when it gives the terminal back is the shell's.
    if act_in_time(term, lambda: has_read(term, mark, len(first)), sent, cut,
                   gap=0.002) is None:
        term.close()
        return False
    if how == STOPPED:
        assert term.wait_until(lambda: process_state(term.pid) == "T")
        term.send(rest)
        time.sleep(0.003)
        os.kill(term.pid, signal.SIGCONT)
    elif how in (STOPPED_SHELL_TAKES, CTRL_Z):
        term.expect_text(b"stopped=%d\r\n" % (128 + sig))
        if how == STOPPED_SHELL_TAKES:
            termios.tcsetattr(term.slave, termios.TCSANOW, term.original)
        assert term.settings() == term.original
        time.sleep(0.3)
        # Key mode comes back before the rest has its time afresh: that it is back is all that
        # this process waits for.
        fg = time.monotonic()
        term.send(b"fg\r")
        if act_in_time(term, term.in_key_mode, fg, lambda: term.send(rest)) is None:
            term.close()
            return False
        if how == CTRL_Z:
            # A stop that the program heard: the pause's prompt again, the key still to end.
            assert term.expect_text(PROMPT) == b"fg\r\n"
        else:
            assert term.expect_text(b"fg\r\n") == b""
    assert term.expect_text(PROMPT) == b"\r\n" + stage(2)
    assert term.wait_until(term.in_key_mode), "no key mode at the pause"
    assert_quiet(term, "more pauses answered than keys sent")
    return True


def test_a_signal_within_a_key_acts_at_once(session):
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    mark = bytes_read(term.pid)
    term.send(b"\x1b")
    # Within the key: the program has read the Esc and sleeps for the rest.
    assert term.wait_until(lambda: has_read(term, mark, 1))
    os.kill(term.pid, signal.SIGTERM)
    assert term.expect_text(b"status=143\r\n") == b""
    assert term.settings() == term.original


# Keys written one by one from the first pause on, each spun this long after the last as sent:
# each answers a pause, and none is echoed or edits another, Backspace and Ctrl-U included.
TYPED_AHEAD = [
    ("letters", [b"a", b"b", b"c"]),
    ("Backspace", [b"a", b"b", b"\x7f"]),
    ("Ctrl-U", [b"a", b"\x15", b"b", b"c"]),
    ("Enter", [b"\r", b"x", b"\r"]),
]


@pytest.mark.parametrize("gap", [5e-6, 50e-6], ids=["sent 5 us apart", "sent 50 us apart"])
@pytest.mark.parametrize("keys", [row[1] for row in TYPED_AHEAD],
                         ids=[row[0] for row in TYPED_AHEAD])
def test_keys_typed_while_a_stage_is_printed_answer_the_next_pauses_unechoed(session, keys, gap):
    term = session.at_first_pause()
    for key in keys:
        term.send(key)
        spin(gap)
    lengths = STAGE_LENGTHS[1:1 + len(keys)]
    expected = b"".join(b"\r\n" + stage(n) + PROMPT for n in lengths)
    assert term.wait_until(lambda: len(term.output) - term.seen >= len(expected))
    assert term.quiet_for(0.3)
    assert term.output[term.seen:] == expected
    assert term.in_key_mode()
