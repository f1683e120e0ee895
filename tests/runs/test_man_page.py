"""Renders the man page as man(1) does and checks that it renders without a warning and says
what the program is. POSL_TEST names "man_program", "page_file" and "version"."""
import os
import subprocess


def test_renders_without_warnings(setup):
    done = subprocess.run([setup["man_program"], "--warnings", "-l", setup["page_file"]],
                          capture_output=True, text=True,
                          env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING=""))
    assert done.stderr == ""
    assert done.returncode == 0
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLE",
                    "ENVIRONMENT", "WINDOWS", "SEE ALSO"):
        assert f"\n{heading}\n" in done.stdout
    # How many spaces a justified line holds is groff's choice, and differs between versions.
    words = " ".join(done.stdout.split())
    assert "posl - build a sequence" in words
    assert f"posl {setup['version']}" in words
