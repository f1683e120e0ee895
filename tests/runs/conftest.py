"""The whole-program tests: the program under test, from POSL_TEST (tests/conftest.py), which
names it in "posl_program" and says in "windows" whether that is a script that starts the Windows
build under Wine."""
import pytest

from piped import Posl


@pytest.fixture(scope="session")
def posl(setup):
    return Posl(setup["posl_program"], setup["windows"])
