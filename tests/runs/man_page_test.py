#!/usr/bin/env python3
"""Renders the man page as man(1) does and checks that it renders without a warning and says
what the program is.

Usage: man_page_test.py MAN POSL.1 VERSION
"""
import os
import subprocess
import sys
import unittest

MAN = ""
PAGE = ""
VERSION = ""


class ManPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        done = subprocess.run([MAN, "--warnings", "-l", PAGE], capture_output=True, text=True,
                              env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING=""))
        self.assertEqual(done.stderr, "")
        self.assertEqual(done.returncode, 0)
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLE",
                        "ENVIRONMENT", "WINDOWS", "SEE ALSO"):
            self.assertIn(f"\n{heading}\n", done.stdout)
        # How many spaces a justified line holds is groff's choice, and differs between versions.
        words = " ".join(done.stdout.split())
        self.assertIn("posl - build a sequence", words)
        self.assertIn(f"posl {VERSION}", words)


if __name__ == "__main__":
    MAN, PAGE, VERSION = sys.argv.pop(1), sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
