#!/usr/bin/env python3
"""Builds the program afresh with BUILD_SHARED_LIBS on, installs it, removes the build, and runs
the installed program: a build option that makes libraries shared must not leave it needing a
library that was never installed.

Usage: install_test.py CMAKE SOURCE_DIR SCRATCH_DIR
"""
import os
import shutil
import subprocess
import sys
import unittest

CMAKE = SOURCE = SCRATCH = ""
QUESTIONS = ("Najti posledovatel'nost' iz 50 nulej i edinic, v kotoroj nikakoj otrezok ne "
             "povtorjaetsja tri raza podrjad ili ustanovit',chto takoj posledovatel'nosti ne "
             "suwestvuet\n"
             "Nachat' posledovatel'nost' s nulja? (0/1)\n"
             "Vyvesti na kazhdom shage dlinu i soderzhanie posledovatel'nosti: (y/n)\n")


def thue_morse(length):
    """Character n is the parity of the number of 1 bits of n."""
    return "".join(str(bin(n).count("1") % 2) for n in range(length))


def run(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    assert done.returncode == 0, f"{' '.join(args)}:\n{done.stdout}{done.stderr}"


class Install(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        self.addCleanup(shutil.rmtree, SCRATCH, ignore_errors=True)

    def test_the_installed_program_runs_with_shared_libraries_on(self):
        build, prefix = os.path.join(SCRATCH, "build"), os.path.join(SCRATCH, "prefix")
        run(CMAKE, "-S", SOURCE, "-B", build, "-G", "Ninja", "-DBUILD_SHARED_LIBS=ON",
            "-DBUILD_TESTING=OFF")
        run(CMAKE, "--build", build, "--target", "posl")
        run(CMAKE, "--install", build, "--prefix", prefix)
        shutil.rmtree(build)
        done = subprocess.run([os.path.join(prefix, "bin", "posl")], input=b"0\nn\n",
                              capture_output=True)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(done.stdout.decode(),
                         QUESTIONS + "Poluchivshajasja posledovatel'nost':\n" + thue_morse(64) +
                         "\nPress any key to continue . . .\n")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    CMAKE, SOURCE, SCRATCH = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
