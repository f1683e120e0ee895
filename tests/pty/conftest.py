"""Sets the terminal tests up from one environment variable, POSL_PTY, which ctest sets: a JSON
object naming "posl", the program under test; "without_signalfd", true for a build that waits
as where there is no signalfd; and "stop_shim", the library that lands a stop at an exact call,
or "" for a static program, which takes none. By hand:

    POSL_PTY='{"posl": "build/posl", "without_signalfd": false, "stop_shim": ""}' pytest-3 tests/pty
"""
import json
import os
from collections import namedtuple

import pytest

pytest.register_assert_rewrite("terminal")
from terminal import Session  # noqa: E402

Program = namedtuple("Program", "posl without_signalfd stop_shim")
PROGRAM = None


def read_program():
    """The program under test, as POSL_PTY names it; a usage error, said once, when it does not."""
    text = os.environ.get("POSL_PTY")
    if not text:
        raise pytest.UsageError("POSL_PTY is not set; ctest sets it, and this file's docstring "
                                "says how to by hand")
    try:
        given = json.loads(text)
        program = Program(given["posl"], bool(given.get("without_signalfd")),
                          given.get("stop_shim", ""))
    except (ValueError, KeyError, TypeError, AttributeError) as error:
        raise pytest.UsageError(f"POSL_PTY is not a JSON object with \"posl\": {error}")
    if not os.access(program.posl, os.X_OK):
        raise pytest.UsageError(f"POSL_PTY names {program.posl!r} as posl: no such program")
    if program.stop_shim and not os.path.isfile(program.stop_shim):
        raise pytest.UsageError(f"POSL_PTY names {program.stop_shim!r} as stop_shim: no such file")
    return program


def pytest_configure(config):
    global PROGRAM
    PROGRAM = read_program()


@pytest.fixture(scope="session")
def program():
    return PROGRAM


@pytest.fixture
def session(program):
    """The terminals of one test, every one of them closed when it ends."""
    opened = Session(program)
    yield opened
    opened.close_all()
