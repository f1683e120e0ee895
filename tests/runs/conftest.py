"""The whole-program tests: the program under test, from POSL_TEST (tests/conftest.py), which
names it in "posl_program", says in "windows" whether that is a script that starts the Windows
build under Wine, and may name in "locale_dir" the folder of the locales that the build made."""
import pytest

from piped import Posl


@pytest.fixture(scope="session")
def posl(setup):
    return Posl(setup["posl_program"], setup["windows"], setup.get("locale_dir", ""))
