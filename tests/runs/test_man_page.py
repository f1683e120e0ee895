"""Renders each manual page as man(1) does and checks that it renders without a warning and says
what the program is: the English page and its Russian twin. POSL_TEST names "man_program",
"page_file", "russian_page_file" and "version"."""
import os
import subprocess

import pytest

# (the page's name in POSL_TEST, the locale it is read in, its headings, its line on the
# program)
PAGES = [
    ("page_file", "C", ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLE",
                        "ENVIRONMENT", "WINDOWS", "SEE ALSO"), "posl - build a sequence"),
    ("russian_page_file", "C.UTF-8",
     ("ИМЯ", "ОБЗОР", "ОПИСАНИЕ", "ПАРАМЕТРЫ", "КОД ВОЗВРАТА", "ПРИМЕР", "ПЕРЕМЕННЫЕ ОКРУЖЕНИЯ",
      "WINDOWS", "СМОТРИТЕ ТАКЖЕ"), "posl - строит последовательность"),
]


@pytest.mark.parametrize("page,locale,headings,line", PAGES, ids=["English", "Russian"])
def test_renders_without_warnings(setup, page, locale, headings, line):
    done = subprocess.run([setup["man_program"], "--warnings", "-l", setup[page]],
                          capture_output=True, text=True,
                          env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="",
                                   LC_ALL=locale))
    assert done.stderr == ""
    assert done.returncode == 0
    for heading in headings:
        assert f"\n{heading}\n" in done.stdout
    # How many spaces a justified line holds is groff's choice, and differs between versions.
    words = " ".join(done.stdout.split())
    assert line in words
    assert f"posl {setup['version']}" in words
