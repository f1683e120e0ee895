#!/usr/bin/env python3
"""Cross-builds posl with Zig for another system, through the program's own CMake build and the
toolchain of tools/zig_toolchain.py, and checks that what comes out is a program for that system.

POSL_TEST names "cmake_program", "zig_program", "target" (x86_64-macos, aarch64-macos or
x86_64-linux-musl), "source_dir" and "build_dir", where BUILD_DIR/posl is the program, which
other tests then run.
"""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from targets import MACHINES, static  # noqa: E402
from zig_toolchain import write_toolchain  # noqa: E402


def run(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def test_builds_a_program_for_the_target(setup):
    cmake, build = setup["cmake_program"], setup["build_dir"]
    toolchain = write_toolchain(setup["zig_program"], setup["target"], build)
    # A Release build, as the release makes: Zig then builds its C++ library for the target once
    # for both.
    run(cmake, "-S", setup["source_dir"], "-B", build, "-G", "Ninja",
        f"-DCMAKE_TOOLCHAIN_FILE={toolchain}", "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF")
    run(cmake, "--build", build, "--target", "posl")
    target = static(setup["target"])
    with open(os.path.join(build, "posl"), "rb") as program:
        header = program.read(64)
    if target.macho_cpu is not None:
        assert header[:4] == b"\xcf\xfa\xed\xfe"  # a 64-bit Mach-O file
        assert struct.unpack_from("<I", header, 4)[0] == target.macho_cpu
    else:
        assert header[:4] == b"\x7fELF"
        assert struct.unpack_from("<H", header, 18)[0] == MACHINES[target.linux_machine].elf
        assert "INTERP" not in run("readelf", "-l", os.path.join(build, "posl")), \
            "not linked statically"
