"""Keys at a terminal: how many pauses a burst of bytes answers, keys apart in time, a key cut in
two by a signal, and keys typed ahead while a stage is printed."""
import os
import signal
import time

import pytest

from terminal import (LIMIT, PLAIN_SIGNALS, PROMPT, THUE_MORSE, assert_at_pause, assert_quiet,
                      process_state, spin, stage, unread)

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
    ("F1 at the Linux console", b"\x1b[[A", 1, None),
    ("Shift+F1 as SS3 with a parameter", b"\x1bO2P", 1, None),
    ("SS3 with two parameters", b"\x1bO1;2P", 1, None),
    ("rxvt's Shift+Home, ending in $, then a letter", b"\x1b[7$x", 2, None),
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


def sleeps_for_input(term):
    """The program has read all there is and sleeps."""
    return unread(term.slave) == 0 and process_state(term.pid) == "S"


def send_once_sleeping(term, data):
    """Sends `data` as soon as the program sleeps in key mode; false when this process was late
    to look (a loaded machine), so that it cannot tell how long the program had slept."""
    looked = time.monotonic()
    deadline = looked + LIMIT
    while not (term.in_key_mode() and sleeps_for_input(term)):
        assert time.monotonic() < deadline, "never back in key mode"
        looked = time.monotonic()
        term._read(0.002)
    term.send(data)
    return time.monotonic() - looked < 0.03


@pytest.mark.parametrize("gap,presses", [(0.05, 2), (0.04, 4)],
                         ids=["twice, 50 ms apart", "four times, 40 ms apart"])
def test_esc_pressed_again_after_a_gap_is_a_key_of_its_own(session, gap, presses):
    term = session.at_first_pause()
    for press in range(presses):
        if press:
            # The gap is one only once the program has read the Esc before it and sleeps for
            # more, however loaded the machine; the sleep then makes it at least that long.
            assert term.wait_until(lambda: sleeps_for_input(term))
            time.sleep(gap)
        term.send(b"\x1b")
    for _ in range(presses):
        term.expect_text(PROMPT)
    assert term.wait_until(term.in_key_mode), "no key mode at the pause"
    assert_quiet(term, "more pauses answered than keys sent")


KEYS_CUT = [("Up", b"\x1b", b"[A"), ("a Cyrillic letter", b"\xd0", b"\xb6"),
            ("F1 as SS3", b"\x1b", b"OP"), ("Alt+x", b"\x1b", b"x"),
            ("Ctrl+Right", b"\x1b[1", b";5C")]
CUTS = ["SIGCONT", "SIGSTOP, the rest, SIGCONT", "SIGTSTP, then fg"]


@pytest.mark.parametrize("how", CUTS)
@pytest.mark.parametrize("first,rest", [key[1:] for key in KEYS_CUT],
                         ids=[key[0] for key in KEYS_CUT])
def test_a_key_begun_before_a_signal_is_one_key(session, how, first, rest):
    # The first bytes of a key, a signal 2 ms after the program has read them, the rest 3 ms
    # after that, as over a slow link. SIGSTOP leaves the terminal in key mode, and the rest
    # comes while the program is stopped, with no shell to take the terminal meanwhile; after
    # Ctrl-Z it comes once the program has the terminal again, and has its tenth of a second
    # from then: a run in which this process came too late to see that is run again.
    for _ in range(5):
        if key_split_by(session, how, first, rest):
            return
    pytest.skip("this process came too late to time the rest of the key, five runs out of five")


def key_split_by(session, how, first, rest):
    """One run of the test above; false when this process came too late to tell."""
    if how.startswith("SIGSTOP"):
        term = session.open([session.program.posl], env=dict(os.environ, **PLAIN_SIGNALS))
        term.pid = term.process.pid
        session.answer(term)
        assert_at_pause(term)
    else:
        term = session.at_first_pause(env=PLAIN_SIGNALS)
    term.send(first)
    # A byte that the program has not read when it gives the terminal back is the shell's.
    assert term.wait_until(lambda: sleeps_for_input(term))
    time.sleep(0.002)
    if how == "SIGCONT":
        os.kill(term.pid, signal.SIGCONT)
        time.sleep(0.003)
        term.send(rest)
    elif how.startswith("SIGSTOP"):
        os.kill(term.pid, signal.SIGSTOP)
        assert term.wait_until(lambda: process_state(term.pid) == "T")
        term.send(rest)
        time.sleep(0.003)
        os.kill(term.pid, signal.SIGCONT)
    else:
        os.kill(term.pid, signal.SIGTSTP)
        term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGTSTP))
        assert term.settings() == term.original
        term.send(b"fg\r")
        term.expect_text(b"fg\r\n")
        if not send_once_sleeping(term, rest):
            term.close()
            return False
    assert term.expect_text(PROMPT) == b"\r\n" + stage(2, b"01")
    assert term.wait_until(term.in_key_mode), "no key mode at the pause"
    assert_quiet(term, "more pauses answered than keys sent")
    return True


def test_a_signal_within_a_key_acts_at_once(session):
    term = session.at_first_pause(env=PLAIN_SIGNALS)
    term.send(b"\x1b")
    # Within the key: the program has read the Esc and sleeps for the rest.
    assert term.wait_until(lambda: sleeps_for_input(term))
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
    lengths = (2, 4, 8, 16, 32)[:len(keys)]
    expected = b"".join(b"\r\n" + stage(n, THUE_MORSE[:n]) + PROMPT for n in lengths)
    assert term.wait_until(lambda: len(term.output) - term.seen >= len(expected))
    assert term.quiet_for(0.3)
    assert term.output[term.seen:] == expected
    assert term.in_key_mode()
