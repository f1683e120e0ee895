"""The terminal tests: the program under test, from POSL_TEST (tests/conftest.py), and the
terminals of each test, every one closed when it ends. POSL_TEST names "posl_program", says in
"without_signalfd" whether it was built to wait as where there is no signalfd, and names in
"stop_shim_file" the library that lands a stop at an exact call, or "" for a static program,
which takes none; it may name in "locale_dir" the locales that the build made."""
import ctypes
import os
import signal
import time
from collections import namedtuple

import pytest

pytest.register_assert_rewrite("terminal")
from terminal import LIMIT, Session  # noqa: E402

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


PR_SET_CHILD_SUBREAPER = 36  # from <linux/prctl.h>


@pytest.fixture
def adopted():
    """While a test lasts, a process whose parent ends becomes this one's child, as under a
    service manager: the test can then wait for a job whose shell has gone. It yields the wait,
    adopted(pid), which gives the exit status, as a shell's $? gives it; every process waited
    for so is killed and reaped at the end, whatever became of the test."""
    prctl = ctypes.CDLL(None, use_errno=True).prctl
    assert prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0, os.strerror(ctypes.get_errno())
    waited = []

    def wait(pid):
        waited.append(pid)
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            try:
                ended, status = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                ended = 0  # not adopted yet: its parent is still ending
            if ended:
                waited.remove(pid)
                code = os.waitstatus_to_exitcode(status)
                return code if code >= 0 else 128 - code
            time.sleep(0.01)
        pytest.fail(f"process {pid} did not end within {LIMIT} s")

    yield wait
    for pid in waited:
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except OSError:
            pass
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)
