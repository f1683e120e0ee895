"""One whole run under valgrind's memcheck: the same transcript and status as without it, and
not a word from memcheck, which would name a leak or a bad access. POSL_TEST names
"valgrind_program" and "posl_program", with "windows" false."""
from expected import transcript
from piped import Posl

MEMCHECK = ["--quiet", "--error-exitcode=1", "--leak-check=full", "--show-leak-kinds=all",
            "--errors-for-leak-kinds=all"]


def test_a_whole_run_under_memcheck_is_clean(setup, posl):
    valgrind = Posl(setup["valgrind_program"], windows=False)
    assert valgrind.run(b"0\ny\n", [*MEMCHECK, posl.program]) == (transcript("0", True), "", 0)
