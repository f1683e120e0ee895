"""Whole runs of posl with piped input, each compared with all it must print and its exit status:
a table of inputs, the answer to the exercise, output that cannot be written, and no input."""
import signal
from concurrent.futures import ThreadPoolExecutor

import pytest

from cube_search import has_cube
from expected import NOT_WRITTEN, RESULT_HEADING, THUE_MORSE, transcript
from piped import CLOSED, DEV_FULL, DEV_NULL, LEFT_OPEN, UNREAD_PIPE

# (the row's name, the input, the start text it must give, whether it shows the stages)
CASES = [
    ("start 0, no stages", b"0\nn\n", "0", False),
    ("start 0, stages", b"0\ny\n", "0", True),
    ("capital Y", b"0\nY\n", "0", True),
    ("yes: its first letter shows the stages", b"0\nyes\n", "0", True),
    ("capital N", b"0\nN\n", "0", False),
    ("another letter", b"1\nx\n", "1", False),
    ("start 1, stages", b"1\ny\n", "1", True),
    ("start 7", b"7\ny\n", "7", True),
    ("leading zero", b"00\nn\n", "0", False),
    ("plus sign", b"+0\ny\n", "0", True),
    ("white space and CR LF", b" \t 1 \r\n\r\n  y\r\n", "1", True),
    ("both answers on one line", b"1 y\n", "1", True),
    ("two digits", b"12\ny\n", "12", True),
    ("negative", b"-3\ny\n", "-3", True),
    ("three digits", b"100\ny\n", "100", True),
    ("lowest 16-bit value", b"-32768\ny\n", "-32768", True),
    ("highest 16-bit value", b"32767\nn\n", "32767", False),
    ("minus zero", b"-0\nn\n", "0", False),
    ("number then letters", b"5abc\n", "5", False),
    ("too large: start 0, rest of the line skipped", b"32768 n\ny\n", "0", True),
    ("too small", b"-32769\ny\n", "0", True),
    ("far too large", b"99999999999999999999999\ny\n", "0", True),
    ("not a number, answer on the next line", b"n y\ny\n", "0", True),
    ("a lone sign", b"-\ny\n", "0", True),
    ("not a number, then end of input", b"abc", "0", False),
    ("end of input at the first question", b"", "0", False),
    ("only white space", b" \n\t\n", "0", False),
    ("end of input at the second question", b"1\n", "1", False),
    ("end of input right after the number", b"7", "7", False),
    ("control and high bytes", b"\x01\xff\ny\n", "0", True),
]


@pytest.fixture(scope="module")
def table(posl):
    """Every row's run, all started side by side: under Wine each one takes a second or more."""
    with ThreadPoolExecutor(max_workers=len(CASES)) as pool:
        yield {name: pool.submit(posl.run, given) for name, given, *_ in CASES}


@pytest.mark.parametrize("name,start,stages", [(c[0], *c[2:]) for c in CASES],
                         ids=[c[0] for c in CASES])
def test_each_input_gets_its_whole_run(table, name, start, stages):
    assert table[name].result() == (transcript(start, stages), "", 0)


@pytest.mark.parametrize("given,result", [
    (b"0\nn\n", THUE_MORSE),
    (b"1\nn\n", THUE_MORSE.translate(str.maketrans("01", "10"))),
], ids=["start 0", "start 1: the complement"])
def test_the_result_has_the_bit_parity_and_no_segment_three_times(posl, given, result):
    out = posl.run(given).out.split("\n")
    assert out[out.index(RESULT_HEADING) + 1] == result
    assert not has_cube(result)


def test_output_that_cannot_be_written_is_said_with_status_1_before_any_question_waits(posl):
    # Its input stays open and holds no answer: a run that went on to the questions would hang.
    assert posl.run(stdin=LEFT_OPEN, stdout=DEV_FULL) == ("", NOT_WRITTEN, 1)


def test_it_ends_when_nobody_reads_its_output(posl):
    assert posl.run(b"0\ny\n", stdout=UNREAD_PIPE).status in (-signal.SIGPIPE, 1)


@pytest.mark.parametrize("stdin", [CLOSED, DEV_NULL], ids=["input closed", "input /dev/null"])
def test_no_input_at_all_is_a_whole_run_from_0(posl, stdin):
    assert posl.run(stdin=stdin) == (transcript("0", False), "", 0)
