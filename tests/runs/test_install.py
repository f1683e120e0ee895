#!/usr/bin/env python3
"""Builds the program afresh with BUILD_SHARED_LIBS on, installs it, removes the build, and runs
the installed program: a build option that makes libraries shared must not leave it needing a
library that was never installed, nor change what it prints. POSL_TEST names "cmake_program",
"source_dir" and "posl_program", the program as this build made it, with "windows" false.
"""
import os
import shutil
import subprocess

from piped import Posl


def run(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    assert done.returncode == 0, f"{' '.join(args)}:\n{done.stdout}{done.stderr}"


def test_the_installed_program_runs_with_shared_libraries_on(setup, posl, tmp_path):
    cmake, source = setup["cmake_program"], setup["source_dir"]
    build, prefix = str(tmp_path / "build"), str(tmp_path / "prefix")
    run(cmake, "-S", source, "-B", build, "-G", "Ninja", "-DBUILD_SHARED_LIBS=ON",
        "-DBUILD_TESTING=OFF")
    run(cmake, "--build", build, "--target", "posl")
    run(cmake, "--install", build, "--prefix", prefix)
    shutil.rmtree(build)
    installed = Posl(os.path.join(prefix, "bin", "posl"), windows=False).run(b"0\ny\n")
    assert (installed.err, installed.status) == ("", 0), installed
    assert installed == posl.run(b"0\ny\n")
