#!/usr/bin/env python3
"""Checks the catalogues of translations against the program's texts, as gettext's own tools
read them: po/posl.pot holds exactly the texts that src/dialogue/texts.h marks, and each
po/LANGUAGE.po translates every one of them, with nothing fuzzy and no line of the usage past 80
columns. POSL_TEST names "source_dir" and "xgettext_program"; msgcmp and msgfmt are beside it.
"""
import ast
import os
import re
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from project import version  # noqa: E402

TEXTS = "src/dialogue/texts.h"
# How the template is made, from the top of the tree: run it again when a text changes, then
# msgmerge -U po/LANGUAGE.po po/posl.pot, and translate what it marks.
XGETTEXT = ["--language=C++", "--keyword=N_", "--from-code=UTF-8", "--add-comments",
            "--add-location=file", "--width=79", "--package-name=posl",
            f"--package-version={version()}",
            "--msgid-bugs-address=posl@example.org", "--copyright-holder=The posl authors"]
LANGUAGES = ["ru"]


def tool(setup, name):
    return os.path.join(os.path.dirname(setup["xgettext_program"]), name)


def entries(pot):
    """The entries of a .pot or .po file, less its header."""
    return pot.split("\n\n", 1)[1]


def test_the_template_holds_exactly_the_marked_texts(setup, tmp_path):
    made = tmp_path / "posl.pot"
    subprocess.run([setup["xgettext_program"], *XGETTEXT, "-o", str(made), TEXTS],
                   cwd=setup["source_dir"], check=True)
    with open(os.path.join(setup["source_dir"], "po", "posl.pot"), encoding="utf-8") as kept:
        assert entries(kept.read()) == entries(made.read_text(encoding="utf-8")), (
            f"po/posl.pot is out of date: xgettext {' '.join(XGETTEXT)} -o po/posl.pot {TEXTS}")


@pytest.mark.parametrize("language", LANGUAGES)
def test_each_catalogue_translates_every_text_and_nothing_else(setup, tmp_path, language):
    po = os.path.join(setup["source_dir"], "po", f"{language}.po")
    pot = os.path.join(setup["source_dir"], "po", "posl.pot")
    subprocess.run([tool(setup, "msgcmp"), "--use-untranslated", po, pot], check=True)
    done = subprocess.run([tool(setup, "msgfmt"), "--check", "--statistics", "-o",
                           str(tmp_path / "out.mo"), po], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    template = subprocess.run([tool(setup, "msgfmt"), "--statistics", "-o", os.devnull, pot],
                              capture_output=True, text=True).stderr
    count = re.match(r"0 translated messages, (\d+) untranslated", template)[1]
    assert done.stderr == f"{count} translated messages.\n"


@pytest.mark.parametrize("language", LANGUAGES)
def test_no_line_of_a_text_of_many_lines_is_past_80_columns(setup, language):
    catalogue = subprocess.run(
        [tool(setup, "msgattrib"), "--no-wrap", os.path.join(setup["source_dir"], "po",
                                                             f"{language}.po")],
        check=True, capture_output=True, text=True).stdout
    texts = [ast.literal_eval(line.split(" ", 1)[1]) for line in catalogue.split("\n")
             if line.startswith("msgstr ")]
    too_wide = [line for text in texts if "\n" in text for line in text.split("\n")
                if len(line) > 80]
    assert too_wide == []
