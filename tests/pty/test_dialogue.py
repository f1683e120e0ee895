"""The dialogue at a terminal, as its readers meet it: in each locale its texts, byte for byte,
and Russian in Cyrillic; long lines broken at a space to fit the terminal; and the answers given
as options, with no pause."""
import pytest

import expected
from expected import LATIN, PAUSES, RUSSIAN, UNTRANSLATED
from terminal import LIMIT, assert_ended, on_terminal

NEEDS_LOCALES = pytest.mark.needs("locale_dir")


def whole_run(session, env, answers, t):
    """Starts a run in the locale `env`, types `answers` at the questions and a key at each
    pause, and returns all that the terminal showed, as text, once it ended with 0."""
    term = session.start(env=env)
    start_at = term.seen
    term.expect_text(on_terminal(t.START_QUESTION + "\n"))
    term.send(answers[0])
    term.expect_text(on_terminal(t.STAGES_QUESTION + "\n"))
    term.send(answers[1])
    for _ in range(PAUSES):
        assert term.wait_until(term.in_key_mode), "no key mode at a pause"
        term.expect_text(t.PROMPT.encode())
        term.send(b"k")
    assert_ended(term, 0)
    shown = term.output[start_at:term.seen - len(b"status=0\r\n")]
    return shown.decode().replace("\r\n", "\n")


# (the locale, the answers typed, the texts): the terminal echoes what is typed at the questions,
# and shows nothing else but what the program writes.
LOCALES = [
    pytest.param({"LC_ALL": "C"}, (b"0\r", b"y\r"), UNTRANSLATED, id="C"),
    pytest.param({"LC_ALL": "C.UTF-8"}, (b"0\r", b"y\r"), UNTRANSLATED, id="C.UTF-8"),
    pytest.param({"LC_ALL": "en_US.UTF-8"}, (b"0\r", b"y\r"), UNTRANSLATED, id="en_US.UTF-8",
                 marks=NEEDS_LOCALES),
    pytest.param({"LC_ALL": "ru_RU.UTF-8"}, (b"0\r", "д\r".encode()), RUSSIAN, id="ru_RU.UTF-8",
                 marks=NEEDS_LOCALES),
]


def echoed(transcript, answers, t):
    """`transcript` as a terminal shows it, with the typed answers echoed after their questions."""
    typed = [answer.decode().replace("\r", "\n") for answer in answers]
    with_start = transcript.replace(t.START_QUESTION + "\n", t.START_QUESTION + "\n" + typed[0], 1)
    return with_start.replace(t.STAGES_QUESTION + "\n", t.STAGES_QUESTION + "\n" + typed[1], 1)


@pytest.mark.parametrize("env,answers,t", LOCALES)
def test_each_locale_gets_its_whole_transcript_at_a_terminal(session, env, answers, t):
    shown = whole_run(session, env, answers, t)
    assert shown == echoed(expected.transcript("0", True, t), answers, t)
    if t is RUSSIAN:
        assert LATIN.search(shown) is None


# (the width, the locale, the texts): the exercise's line is wider than each.
WIDTHS = [
    pytest.param(80, {"LC_ALL": "C.UTF-8"}, UNTRANSLATED, id="80 columns"),
    pytest.param(40, {"LC_ALL": "C.UTF-8"}, UNTRANSLATED, id="40 columns"),
    pytest.param(80, {"LC_ALL": "ru_RU.UTF-8"}, RUSSIAN, id="80 columns, in Russian",
                 marks=NEEDS_LOCALES),
]


@pytest.mark.parametrize("columns,env,t", WIDTHS)
def test_a_line_wider_than_the_terminal_breaks_at_a_space(session, columns, env, t):
    term = session.start(env=env, columns=columns, args=["--start=0", "--no-stages", "--no-pause"])
    lines = term.expect_text(b"status=0\r\n").decode().split("\r\n")
    exercise = lines[:lines.index(t.RESULT_HEADING)]
    assert " ".join(exercise) == t.EXERCISE, "the words or their order changed"
    assert all(len(line) <= columns for line in exercise), exercise
    # Filled in turn: the next line's first word would not have fitted on the line before.
    assert all(len(line) + 1 + len(after.split(" ")[0]) > columns
               for line, after in zip(exercise, exercise[1:])), exercise


def test_with_every_answer_given_nothing_waits_and_the_terminal_is_untouched(session):
    term = session.start(args=["--start=1", "--no-stages", "--no-pause"])
    assert term.expect_text(b"status=0\r\n", LIMIT) == on_terminal(
        expected.transcript("1", False, asked=(False, False), paused=False))
    assert term.settings() == term.original
