#!/usr/bin/env python3
"""Builds the program afresh with BUILD_SHARED_LIBS on, installs it, removes the build, and runs
the installed program: a build option that makes libraries shared must not leave it needing a
library that was never installed. POSL_TEST names "cmake_program" and "source_dir".
"""
import os
import shutil
import subprocess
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


def test_the_installed_program_runs_with_shared_libraries_on(setup, tmp_path):
    cmake, source = setup["cmake_program"], setup["source_dir"]
    build, prefix = str(tmp_path / "build"), str(tmp_path / "prefix")
    run(cmake, "-S", source, "-B", build, "-G", "Ninja", "-DBUILD_SHARED_LIBS=ON",
        "-DBUILD_TESTING=OFF")
    run(cmake, "--build", build, "--target", "posl")
    run(cmake, "--install", build, "--prefix", prefix)
    shutil.rmtree(build)
    done = subprocess.run([os.path.join(prefix, "bin", "posl")], input=b"0\nn\n",
                          capture_output=True)
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout.decode() == (QUESTIONS + "Poluchivshajasja posledovatel'nost':\n" +
                                    thue_morse(64) + "\nPress any key to continue . . .\n")
