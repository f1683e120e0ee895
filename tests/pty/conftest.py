"""The terminal tests: the program under test, from POSL_TEST (tests/conftest.py), and the
terminals of each test, every one closed when it ends. POSL_TEST names "posl_program", says in
"without_signalfd" whether it was built to wait as where there is no signalfd, and names in
"stop_shim_file" the library that lands a stop at an exact call, or "" for a static program,
which takes none; it may name in "locale_dir" the locales that the build made."""
from collections import namedtuple

import pytest

pytest.register_assert_rewrite("terminal")
from terminal import Session  # noqa: E402

Program = namedtuple("Program", "posl without_signalfd stop_shim locales")


@pytest.fixture(scope="session")
def program(setup):
    return Program(setup["posl_program"], setup["without_signalfd"], setup["stop_shim_file"],
                   setup.get("locale_dir", ""))


@pytest.fixture
def session(program):
    """The terminals of one test, every one of them closed when it ends."""
    opened = Session(program)
    yield opened
    opened.close_all()
