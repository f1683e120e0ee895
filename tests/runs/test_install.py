#!/usr/bin/env python3
"""Builds the program afresh with BUILD_SHARED_LIBS on, installs it, removes the build, and runs
the installed program: a build option that makes libraries shared must not leave it needing a
library that was never installed, nor change what it prints. POSL_TEST names "cmake_program",
"source_dir" and "posl_program", the program as this build made it.
"""
import os
import shutil
import subprocess


def run(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    assert done.returncode == 0, f"{' '.join(args)}:\n{done.stdout}{done.stderr}"


def whole_run(program):
    done = subprocess.run([program], input=b"0\ny\n", capture_output=True)
    return done.returncode, done.stdout, done.stderr


def test_the_installed_program_runs_with_shared_libraries_on(setup, tmp_path):
    cmake, source = setup["cmake_program"], setup["source_dir"]
    build, prefix = str(tmp_path / "build"), str(tmp_path / "prefix")
    run(cmake, "-S", source, "-B", build, "-G", "Ninja", "-DBUILD_SHARED_LIBS=ON",
        "-DBUILD_TESTING=OFF")
    run(cmake, "--build", build, "--target", "posl")
    run(cmake, "--install", build, "--prefix", prefix)
    shutil.rmtree(build)
    installed = whole_run(os.path.join(prefix, "bin", "posl"))
    assert installed[0] == 0 and installed[2] == b"", installed
    assert installed == whole_run(setup["posl_program"])
