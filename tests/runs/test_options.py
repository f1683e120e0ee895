#!/usr/bin/env python3
"""Runs posl with command-line arguments and compares all it prints and its exit status: the
options as GNU programs take them, and the answers given as options.

POSL_TEST names "posl_program" and says in "windows" whether that starts the Windows build
under Wine (see conftest.py), names "version", and may name "locale_dir", the locales that the
build made.
"""
import errno

import pytest

import expected
from expected import RUSSIAN, USAGE, ambiguous, needs_value, not_written, refused, transcript
from piped import DEV_FULL, LEFT_OPEN, reason

# Answers on standard input would start a dialogue: none may be read but where one runs.
ANSWERS = b"0\ny\n"
WHOLE_RUN = transcript("0", True)

# (the arguments, what the program prints on standard output and on standard error, its status);
# VERSION stands for the version.
CASES = [
    (["--help"], USAGE, "", 0),
    (["-h"], USAGE, "", 0),
    (["--hel"], USAGE, "", 0),
    (["--h"], USAGE, "", 0),
    (["--help", "--"], USAGE, "", 0),
    (["--version"], "posl VERSION\n", "", 0),
    (["--vers"], "posl VERSION\n", "", 0),
    (["--"], WHOLE_RUN, "", 0),
    (["--frobnicate"], "", refused("--frobnicate"), 2),
    (["--helper"], "", refused("--helper"), 2),
    (["--help=yes"], "", refused("--help=yes"), 2),
    (["-x"], "", refused("-x"), 2),
    (["-hh"], "", refused("-hh"), 2),
    (["-"], "", refused("-"), 2),
    (["0"], "", refused("0"), 2),
    ([""], "", refused(""), 2),
    (["--", "--help"], "", refused("--help"), 2),
    (["--", "--"], "", refused("--"), 2),
    (["--help", "extra"], "", refused("extra"), 2),
    (["--version", "--help"], "", refused("--help"), 2),
    (["x", "--help"], "", refused("x"), 2),
    (["--stages", "--help"], "", refused("--help"), 2),
    (["--help", "--stages"], "", refused("--stages"), 2),
    (["--s"], "", ambiguous("--s", ["--start", "--stages"]), 2),
    (["--sta=1"], "", ambiguous("--sta=1", ["--start", "--stages"]), 2),
    (["--no-"], "", ambiguous("--no-", ["--no-stages", "--no-pause"]), 2),
    (["--start"], "", needs_value("--start"), 2),
    (["--start=12"], "", refused("--start=12"), 2),
    (["--start=x"], "", refused("--start=x"), 2),
    (["--start="], "", refused("--start="), 2),
    (["--start", "-1"], "", refused("-1"), 2),
    (["--stages=1"], "", refused("--stages=1"), 2),
    (["--no-pause", "extra"], "", refused("extra"), 2),
]


@pytest.mark.parametrize("args,out,err,status", CASES, ids=[" ".join(c[0]) for c in CASES])
def test_each_command_line_gets_its_answer_and_status(setup, posl, args, out, err, status):
    out = out.replace("VERSION", setup["version"])
    assert posl.run(ANSWERS, args) == (out, err, status)


# (the row's name, the arguments, the input, the start, whether it shows the stages, which
# questions are asked, whether it pauses): an answer given as an option is not asked for, and
# nothing waits with --no-pause.
ANSWERED = [
    ("the start", ["--start=1"], b"y\n", "1", True, (False, True), True),
    ("the start as the next argument", ["--start", "1"], b"n\n", "1", False, (False, True), True),
    ("the start, abbreviated", ["--star=7"], b"n\n", "7", False, (False, True), True),
    ("the stages", ["--stages"], b"1\n", "1", True, (True, False), True),
    ("no stages", ["--no-stages"], b"1\ny\n", "1", False, (True, False), True),
    ("the last of --stages and --no-stages", ["--stages", "--no-s"], b"0\n", "0", False,
     (True, False), True),
    ("no pause", ["--no-pause"], b"0\ny\n", "0", True, (True, True), False),
    ("all three", ["--start=0", "--stages", "--no-pause"], b"", "0", True, (False, False), False),
    ("all three, no stages", ["--start=1", "--no-stages", "--no-pause"], b"", "1", False,
     (False, False), False),
]


@pytest.mark.parametrize("args,given,start,stages,asked,paused", [row[1:] for row in ANSWERED],
                         ids=[row[0] for row in ANSWERED])
def test_an_answer_given_as_an_option_is_not_asked(posl, args, given, start, stages, asked,
                                                   paused):
    assert posl.run(given, args) == (
        transcript(start, stages, asked=asked, paused=paused), "", 0)


def test_with_every_answer_given_it_ends_with_no_input_at_all(posl):
    # Its input stays open and holds nothing: whatever read from it would wait for ever.
    assert posl.run(b"", ["--start=1", "--no-stages", "--no-pause"], stdin=LEFT_OPEN) == (
        transcript("1", False, asked=(False, False), paused=False), "", 0)


@pytest.mark.parametrize("option", ["--help", "--version"])
def test_an_answer_that_cannot_be_written_is_a_failure(posl, option):
    assert posl.run(ANSWERS, [option], stdout=DEV_FULL) == (
        "", not_written(reason(errno.ENOSPC, posl.env())), 1)


# (the arguments, standard output, standard error, status) in Russian.
RUSSIAN_CASES = [
    (["--help"], RUSSIAN.USAGE, "", 0),
    (["--frobnicate"], "", refused("--frobnicate", RUSSIAN), 2),
    (["--no"], "", ambiguous("--no", ["--no-stages", "--no-pause"], RUSSIAN), 2),
    (["--start"], "", needs_value("--start", RUSSIAN), 2),
]


@pytest.mark.needs("locale_dir")
@pytest.mark.unless("windows")
@pytest.mark.parametrize("args,out,err,status", RUSSIAN_CASES,
                         ids=[" ".join(c[0]) for c in RUSSIAN_CASES])
def test_a_russian_reader_gets_each_answer_in_russian(posl, args, out, err, status):
    assert posl.run(ANSWERS, args, env=posl.env(LC_ALL="ru_RU.UTF-8")) == (out, err, status)


@pytest.mark.needs("locale_dir")
@pytest.mark.unless("windows")
def test_a_russian_reader_is_told_in_russian_why_output_failed(posl):
    env = posl.env(LC_ALL="ru_RU.UTF-8")
    why = reason(errno.ENOSPC, env)
    assert expected.LATIN.search(why) is None, f"the C library's reason is not Russian: {why}"
    assert posl.run(ANSWERS, ["--version"], stdout=DEV_FULL, env=env) == (
        "", not_written(why, RUSSIAN), 1)
