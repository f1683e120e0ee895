"""Sets every Python test up from one environment variable, POSL_TEST, which ctest sets for each
of its tests (cmake/posl_pytest.cmake): a JSON object of what that test needs, by name, such as
the program under test and the version. A name that ends in "program" or "file" must name a
file that is there, unless it is empty. A test asks for a name through the `setup` fixture:
setup["version"]. A case that only some builds can run is marked `needs(NAME)` (run only where
NAME is true or not empty) or `unless(NAME)` (only where it is false or empty), and is not
generated elsewhere. By hand, for example:

    POSL_TEST='{"posl_program": "build/posl", "windows": false, "version": "1.0.0"}' \\
      pytest-3 tests/runs/test_options.py
"""
import json
import os

import pytest

SETUP = {}


def read_setup():
    """What POSL_TEST gives; a usage error, said once, when it is missing or wrong."""
    text = os.environ.get("POSL_TEST")
    if not text:
        raise pytest.UsageError("POSL_TEST is not set; ctest sets it, and tests/conftest.py "
                                "says how to by hand")
    try:
        given = json.loads(text)
    except ValueError as error:
        raise pytest.UsageError(f"POSL_TEST is no JSON: {error}")
    if not isinstance(given, dict):
        raise pytest.UsageError("POSL_TEST is not a JSON object")
    for name, value in given.items():
        if name.endswith(("program", "file")) and value and not os.path.exists(value):
            raise pytest.UsageError(f"POSL_TEST names {value!r} as {name}: no such file")
    return given


def pytest_configure(config):
    SETUP.update(read_setup())
    config.addinivalue_line("markers", "needs(name): only where POSL_TEST's name is true")
    config.addinivalue_line("markers", "unless(name): only where POSL_TEST's name is false")


def runs_here(item):
    """False when the build under test cannot run the case at all."""
    return (all(SETUP.get(mark.args[0]) for mark in item.iter_markers("needs")) and
            not any(SETUP.get(mark.args[0]) for mark in item.iter_markers("unless")))


def pytest_collection_modifyitems(config, items):
    # Not run, and not reported as passed either: pytest counts them as deselected.
    left_out = [item for item in items if not runs_here(item)]
    if left_out:
        config.hook.pytest_deselected(items=left_out)
        items[:] = [item for item in items if runs_here(item)]


class Setup:
    """POSL_TEST's names; one that a test needs and POSL_TEST lacks fails that test plainly."""

    def __getitem__(self, name):
        if name not in SETUP:
            pytest.fail(f"POSL_TEST has no {name!r}", pytrace=False)
        return SETUP[name]

    def get(self, name, default):
        """POSL_TEST's `name`, or `default` where it has none."""
        return SETUP.get(name, default)


@pytest.fixture(scope="session")
def setup():
    return Setup()
