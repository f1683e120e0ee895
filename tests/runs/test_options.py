#!/usr/bin/env python3
"""Runs posl with command-line arguments and compares all it prints and its exit status.

POSL_TEST names "posl_program" and says in "windows" whether that starts the Windows build
under Wine (see conftest.py), and names "version".
"""
import pytest

from expected import NOT_WRITTEN, USAGE, refused
from piped import DEV_FULL

# Answers on standard input would start a dialogue: none may be read.
ANSWERS = b"0\ny\n"

# (the arguments, what the program prints on standard output and on standard error, its status);
# VERSION stands for the version.
CASES = [
    (["--help"], USAGE, "", 0),
    (["--version"], "posl VERSION\n", "", 0),
    (["--frobnicate"], "", refused("--frobnicate"), 2),
    (["-h"], "", refused("-h"), 2),
    (["0"], "", refused("0"), 2),
    ([""], "", refused(""), 2),
    (["--help", "extra"], "", refused("extra"), 2),
    (["--version", "--help"], "", refused("--help"), 2),
    (["x", "--help"], "", refused("x"), 2),
]


@pytest.mark.parametrize("args,out,err,status", CASES, ids=[" ".join(c[0]) for c in CASES])
def test_each_command_line_gets_its_answer_and_status(setup, posl, args, out, err, status):
    out = out.replace("VERSION", setup["version"])
    assert posl.run(ANSWERS, args) == (out, err, status)


@pytest.mark.parametrize("option", ["--help", "--version"])
def test_an_answer_that_cannot_be_written_is_a_failure(posl, option):
    assert posl.run(ANSWERS, [option], stdout=DEV_FULL) == ("", NOT_WRITTEN, 1)
