"""Feeds posl random input from a fixed seed and checks what must hold whatever was typed: the
questions, then stages that each double into the next, one result that grows from a 16-bit start,
a pause after each, status 0, and on standard error at most a line for each answer, which says
the start that the result grows from, and for the second that no stages are shown. A failing
input is printed, ready for the table of piped runs."""
import os
import random
import re
from concurrent.futures import ThreadPoolExecutor

from expected import (ENDED, NOT_NAMED, PROMPT, QUESTIONS, RESULT_HEADING, STAGE_LENGTH, grown,
                      result_length, told)

RUNS = 1200
SEED = 20261222
# The pieces that matter to reading a number and then a letter.
PIECES = [b"+", b"-", b"0", b"1", b"7", b"9", b"00", b"10", b"32767", b"32768", b"-32768",
          b"-32769", b"123456789012345678901234567890", b" ", b"\t", b"\n", b"\r\n", b"\v", b"y",
          b"Y", b"n", b"N", b"yes", b"x", b"Z", b"\0", b"\x01", b"\x1b", b"\x7f", b"\x80", b"\xff"]
STAGE = re.compile(re.escape(STAGE_LENGTH) + r"(\d+)\n(.*)\n" + re.escape(PROMPT) + "\n")
RESULT = re.compile(re.escape(RESULT_HEADING) + r"\n(.*)\n" + re.escape(PROMPT) + "\n")


def random_input(rng):
    given = b"".join(rng.choice(PIECES) for _ in range(rng.randrange(9)))
    # End of input anywhere, also inside a piece.
    if rng.randrange(3) == 0 and given:
        given = given[:rng.randrange(len(given))]
    return given


def is_int16_text(text):
    """Whether `text` is the decimal text that a 16-bit number prints as."""
    return re.fullmatch(r"-?(0|[1-9]\d{0,4})", text) is not None and text != "-0" and \
        -32768 <= int(text) <= 32767


def grows_from(start, result):
    """Whether `result` is what the doublings of a 16-bit `start` end with."""
    return is_int16_text(start) and result == grown(start, result_length(start))


def told_of_start(err):
    """The start that standard error says the first answer became, None when it says nothing of
    it, or False when it is none of the lines for the answers."""
    for start_told in (NOT_NAMED, ENDED, None):
        for stages_told in (NOT_NAMED, ENDED, None):
            said = re.fullmatch(re.escape(told("START", start_told, stages_told))
                                .replace("START", "(.*)"), err)
            if said:
                return said.groups()[0] if start_told else None, stages_told
    return False, None


def problem(run):
    """What is wrong with one run, or "" when all holds."""
    said_start, stages_told = told_of_start(run.err)
    if run.status != 0 or said_start is False:
        return f"status {run.status}, standard error {run.err!r}"
    if not run.out.startswith(QUESTIONS):
        return "the questions do not come first"
    at, stages = len(QUESTIONS), []
    while match := STAGE.match(run.out, at):
        if int(match[1]) != len(match[2]):
            return f"wrong length: {match[0]!r}"
        stages.append(match[2])
        at = match.end()
    end = RESULT.fullmatch(run.out, at)
    if end is None:
        return "no result heading, result and one pause at the end"
    result = end[1]
    if stages_told and stages:
        return "the stages are shown where standard error says they are not"
    if said_start is not None and not grows_from(said_start, result):
        return f"the result does not grow from {said_start!r}, the start said"
    doubled = [*stages[1:], result]
    if any(len(b) != 2 * len(a) or not b.startswith(a) for a, b in zip(stages, doubled)):
        return "a stage does not double into the next"
    # Without stages the start is one of the halvings of the result.
    starts = stages[:1] or [result[:len(result) >> k] for k in range(8)]
    if not any(grows_from(start, result) for start in starts if start):
        return "the result grows from no 16-bit start"
    return ""


def test_every_run_ends_well_formed(posl):
    rng = random.Random(SEED)
    inputs = [random_input(rng) for _ in range(RUNS)]
    with ThreadPoolExecutor(max(4, len(os.sched_getaffinity(0)))) as pool:
        problems = list(pool.map(lambda given: problem(posl.run(given)), inputs))
    assert [(given, why) for given, why in zip(inputs, problems) if why] == []
