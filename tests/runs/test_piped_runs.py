"""Whole runs of posl with piped input, each compared with all it must print and its exit status:
a table of inputs, the answer to the exercise, output that cannot be written, and no input."""
import errno
import signal
from concurrent.futures import ThreadPoolExecutor

import pytest

from cube_search import has_cube
from expected import (ENDED, LATIN, NOT_NAMED, RESULT_HEADING, RUSSIAN, THUE_MORSE, UNTRANSLATED,
                      not_written, told, transcript)
from piped import CLOSED, DEV_FULL, DEV_NULL, LEFT_OPEN, UNREAD_PIPE, reason

NEEDS_LOCALES = pytest.mark.needs("locale_dir")

# (the row's name, the input, the start text it must give, whether it shows the stages, and what
# standard error says of the first and of the second answer: nothing, NOT_NAMED or ENDED)
CASES = [
    ("start 0, no stages", b"0\nn\n", "0", False, None, None),
    ("start 0, stages", b"0\ny\n", "0", True, None, None),
    ("capital Y", b"0\nY\n", "0", True, None, None),
    ("yes: its first letter shows the stages", b"0\nyes\n", "0", True, None, None),
    ("capital N", b"0\nN\n", "0", False, None, None),
    ("another letter", b"1\nx\n", "1", False, None, NOT_NAMED),
    ("start 1, stages", b"1\ny\n", "1", True, None, None),
    ("start 7", b"7\ny\n", "7", True, NOT_NAMED, None),
    ("leading zero", b"00\nn\n", "0", False, None, None),
    ("plus sign", b"+0\ny\n", "0", True, None, None),
    ("white space and CR LF", b" \t 1 \r\n\r\n  y\r\n", "1", True, None, None),
    ("both answers on one line", b"1 y\n", "1", True, None, None),
    ("two digits", b"12\ny\n", "12", True, NOT_NAMED, None),
    ("negative", b"-3\ny\n", "-3", True, NOT_NAMED, None),
    ("three digits", b"100\ny\n", "100", True, NOT_NAMED, None),
    ("lowest 16-bit value", b"-32768\ny\n", "-32768", True, NOT_NAMED, None),
    ("highest 16-bit value", b"32767\nn\n", "32767", False, NOT_NAMED, None),
    ("minus zero", b"-0\nn\n", "0", False, None, None),
    ("number then letters", b"5abc\n", "5", False, NOT_NAMED, NOT_NAMED),
    ("too large: start 0, rest of the line skipped", b"32768 n\ny\n", "0", True, NOT_NAMED,
     None),
    ("too small", b"-32769\ny\n", "0", True, NOT_NAMED, None),
    ("far too large", b"99999999999999999999999\ny\n", "0", True, NOT_NAMED, None),
    ("not a number, answer on the next line", b"n y\ny\n", "0", True, NOT_NAMED, None),
    ("a lone sign", b"-\ny\n", "0", True, NOT_NAMED, None),
    ("a lone sign, then end of input", b"-", "0", False, NOT_NAMED, ENDED),
    ("not a number, then end of input", b"abc", "0", False, NOT_NAMED, ENDED),
    ("a word for zero", "ноль\nда\n".encode(), "0", False, NOT_NAMED, NOT_NAMED),
    ("3,000 ones", b"1" * 3000 + b"\ny\n", "0", True, NOT_NAMED, None),
    ("end of input at the first question", b"", "0", False, ENDED, ENDED),
    ("only white space", b" \n\t\n", "0", False, ENDED, ENDED),
    ("end of input at the second question", b"1\n", "1", False, None, ENDED),
    ("end of input right after the number", b"7", "7", False, NOT_NAMED, ENDED),
    ("control and high bytes", b"\x01\xff\ny\n", "0", True, NOT_NAMED, None),
]

# Locales whose readers get the untranslated texts, byte for byte: but for Russian in UTF-8, all
# of them, Russian where the locale cannot show Cyrillic, and LANGUAGE where the locale is C.
UNTRANSLATED_LOCALES = [
    pytest.param({}, id="no locale"),
    pytest.param({"LC_ALL": "C"}, id="C"),
    pytest.param({"LC_ALL": "C.UTF-8"}, id="C.UTF-8"),
    pytest.param({"LC_ALL": "en_US.UTF-8"}, id="en_US.UTF-8", marks=NEEDS_LOCALES),
    pytest.param({"LC_ALL": "ru_RU.KOI8-R"}, id="ru_RU.KOI8-R", marks=NEEDS_LOCALES),
    pytest.param({"LC_ALL": "C.UTF-8", "LANGUAGE": "ru"}, id="LANGUAGE=ru in C.UTF-8"),
    pytest.param({"LANG": "ru_RU.UTF-8", "LC_MESSAGES": "en_US.UTF-8"},
                 id="messages en_US in ru_RU", marks=NEEDS_LOCALES),
    pytest.param({"LANG": "ru_RU.UTF-8", "LANGUAGE": "de:en"}, id="LANGUAGE=de:en in ru_RU",
                 marks=NEEDS_LOCALES),
    pytest.param({"LANG": "ru_RU.UTF-8", "LANGUAGE": "C:ru"}, id="LANGUAGE=C:ru in ru_RU",
                 marks=NEEDS_LOCALES),
]

# Locales whose readers get the Russian texts.
RUSSIAN_LOCALES = [
    pytest.param({"LC_ALL": "ru_RU.UTF-8"}, id="LC_ALL=ru_RU.UTF-8"),
    pytest.param({"LANG": "ru_RU.UTF-8"}, id="LANG=ru_RU.UTF-8"),
    pytest.param({"LC_ALL": "en_US.UTF-8", "LANGUAGE": "de:ru"}, id="LANGUAGE=de:ru in en_US"),
    pytest.param({"LANG": "C.UTF-8", "LC_MESSAGES": "ru_RU.UTF-8"},
                 id="messages ru_RU in C.UTF-8"),
]

# (the row's name, the input, the start, whether it shows the stages, what is told of each
# answer) for a Russian reader, whose second question names д and н and still takes y and Y.
RUSSIAN_CASES = [
    ("д", "0\nд\n", "0", True, None, None),
    ("да", "0\nда\n", "0", True, None, None),
    ("Д", "1\nД\n", "1", True, None, None),
    ("y", "0\ny\n", "0", True, None, None),
    ("Y", "0\nY\n", "0", True, None, None),
    ("н", "0\nн\n", "0", False, None, None),
    ("нет", "0\nнет\n", "0", False, None, None),
    ("n", "0\nn\n", "0", False, None, None),
    ("ж", "0\nж\n", "0", False, None, NOT_NAMED),
    ("x", "7\nx\n", "7", False, NOT_NAMED, NOT_NAMED),
    ("end of input", "", "0", False, ENDED, ENDED),
]


@pytest.fixture(scope="module")
def table(posl):
    """Every row's run, all started side by side: under Wine each one takes a second or more."""
    with ThreadPoolExecutor(max_workers=len(CASES)) as pool:
        yield {name: pool.submit(posl.run, given) for name, given, *_ in CASES}


@pytest.mark.parametrize("name,start,stages,start_told,stages_told",
                         [(c[0], *c[2:]) for c in CASES], ids=[c[0] for c in CASES])
def test_each_input_gets_its_whole_run(table, name, start, stages, start_told, stages_told):
    assert table[name].result() == (
        transcript(start, stages), told(start, start_told, stages_told), 0)


@pytest.mark.parametrize("names", UNTRANSLATED_LOCALES)
def test_a_reader_of_no_catalogue_gets_the_untranslated_texts_byte_for_byte(posl, names):
    assert posl.run(b"5\nx\n", env=posl.env(**names)) == (
        transcript("5", False), told("5", NOT_NAMED, NOT_NAMED), 0)


@NEEDS_LOCALES
@pytest.mark.needs("windows")
@pytest.mark.parametrize("names", RUSSIAN_LOCALES)
def test_on_windows_output_that_is_no_console_keeps_the_untranslated_texts(posl, names):
    assert posl.run(b"5\nx\n", env=posl.env(**names)) == (
        transcript("5", False), told("5", NOT_NAMED, NOT_NAMED), 0)


@NEEDS_LOCALES
@pytest.mark.unless("windows")
@pytest.mark.parametrize("names", RUSSIAN_LOCALES)
def test_a_russian_reader_gets_the_whole_run_in_cyrillic(posl, names):
    run = posl.run(b"0\ny\n", env=posl.env(**names))
    assert run == (transcript("0", True, RUSSIAN), "", 0)
    assert LATIN.search(run.out) is None


@NEEDS_LOCALES
@pytest.mark.unless("windows")
@pytest.mark.parametrize("given,start,stages,start_told,stages_told",
                         [c[1:] for c in RUSSIAN_CASES], ids=[c[0] for c in RUSSIAN_CASES])
def test_a_russian_reader_answers_in_russian(posl, given, start, stages, start_told, stages_told):
    assert posl.run(given.encode(), env=posl.env(LC_ALL="ru_RU.UTF-8")) == (
        transcript(start, stages, RUSSIAN), told(start, start_told, stages_told, RUSSIAN), 0)


@pytest.mark.parametrize("given,result", [
    (b"0\nn\n", THUE_MORSE),
    (b"1\nn\n", THUE_MORSE.translate(str.maketrans("01", "10"))),
], ids=["start 0", "start 1: the complement"])
def test_the_result_has_the_bit_parity_and_no_segment_three_times(posl, given, result):
    out = posl.run(given).out.split("\n")
    assert out[out.index(RESULT_HEADING) + 1] == result
    assert not has_cube(result)


def test_output_that_cannot_be_written_is_said_with_its_reason_and_status_1_before_any_wait(posl):
    # Its input stays open and holds no answer: a run that went on to the questions would hang.
    assert posl.run(stdin=LEFT_OPEN, stdout=DEV_FULL) == (
        "", not_written(reason(errno.ENOSPC, posl.env())), 1)


def test_it_ends_when_nobody_reads_its_output(posl):
    assert posl.run(b"0\ny\n", stdout=UNREAD_PIPE).status in (-signal.SIGPIPE, 1)


def test_no_input_at_all_is_a_whole_run_from_0(posl):
    assert posl.run(stdin=DEV_NULL) == (transcript("0", False), told("0", ENDED, ENDED), 0)


@pytest.mark.unless("windows")
@pytest.mark.parametrize("stdin,error", [(CLOSED, errno.EBADF), ("/", errno.EISDIR)],
                         ids=["input closed", "input a folder"])
def test_input_that_cannot_be_read_is_said_with_its_reason_and_runs_from_0(posl, stdin, error):
    assert posl.run(stdin=stdin) == (
        transcript("0", False),
        UNTRANSLATED.NOT_READ.format(reason(error, posl.env())) + told("0", ENDED, ENDED), 0)
