#!/usr/bin/env python3
"""The facts that the prose states, against their one source: the length that the exercise
names, and what follows from it, as tests/expected.py holds them, which every run checks against
the program. Each fact is a row: what it is, a pattern that finds where prose states it, and what
the numbers it finds must be; a change to the fact fails here, naming each stale place. The
manual pages, the package's text and the Windows guide are made from the sources at build time
and state nothing by hand. POSL_TEST names "source_dir".
"""
import os
import re
import subprocess

import pytest

import expected

LENGTH = expected.LENGTH
RESULT = expected.result_length("0")
# (what the fact is, where prose states it, what it must be)
FACTS = [
    ("the length", r"sequence of (\d+) zeros and ones", (LENGTH,)),
    ("the length", r"holds at least (\d+) characters", (LENGTH,)),
    ("the length", r"nor in their first (\d+)\b", (LENGTH,)),
    ("the result's length", r"none occurs in the (\d+) characters printed", (RESULT,)),
    ("the result's length", r"[Tt]he program's work is (\d+) characters", (RESULT,)),
    ("the results of longer starts", r"the result holds (\d+) to (\d+) characters",
     (LENGTH, 2 * LENGTH - 1)),
]


@pytest.fixture(scope="module")
def prose(setup):
    """Each tracked text of prose, by its path in the tree: what it says."""
    source = setup["source_dir"]
    listed = subprocess.run(["git", "ls-files", "*.md", "*.in"], cwd=source, check=True,
                            capture_output=True, text=True).stdout.split()
    texts = {}
    for path in listed:
        with open(os.path.join(source, path), encoding="utf-8") as file:
            texts[path] = file.read()
    return texts


@pytest.mark.parametrize("pattern,values", [row[1:] for row in FACTS],
                         ids=[f"{row[0]}: {row[1]}" for row in FACTS])
def test_each_place_that_states_a_fact_states_it_as_it_is(prose, pattern, values):
    found, stale = 0, []
    for path, text in prose.items():
        for match in re.finditer(pattern, " ".join(text.split())):
            found += 1
            if tuple(int(number) for number in match.groups()) != values:
                stale.append(f"{path}: '{match[0]}', where {values} holds")
    assert found, "no prose states this any more: take its row out, or say it again"
    assert not stale, "stale: " + "; ".join(stale)


def test_the_readmes_exercise_and_session_are_what_the_program_prints(prose):
    readme = " ".join(prose["README.md"].split())
    assert " ".join(expected.EXERCISE.split()) in readme.replace(" > ", " "), (
        "README.md quotes another exercise")
    session = re.search(r"## A session\s+```text\n(.*?)```", prose["README.md"], re.S)[1]
    typed = expected.transcript("0", True).replace(
        expected.START_QUESTION + "\n", expected.START_QUESTION + "\n0\n").replace(
        expected.STAGES_QUESTION + "\n", expected.STAGES_QUESTION + "\ny\n")
    assert session == "$ posl\n" + typed
