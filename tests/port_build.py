#!/usr/bin/env python3
"""Cross-builds posl with Zig for another system, through the program's own CMake build, and
checks that what comes out is a program for that system.

Zig's `zig c++` carries the C and C++ library headers of macOS and of musl, which Debian's
compilers lack. It is called through small wrapper scripts in the build folder, named in a
toolchain file there, so that it serves this build alone.

Usage: port_build.py CMAKE ZIG TARGET SOURCE_DIR BUILD_DIR
(TARGET: x86_64-macos, aarch64-macos or x86_64-linux-musl; BUILD_DIR/posl is the program)
"""
import os
import stat
import struct
import subprocess
import sys
import unittest

CMAKE = ZIG = TARGET = SOURCE = BUILD = ""

# What each target is: CMake's name for its system and processor, and the header its programs
# begin with.
MACHO_64 = b"\xcf\xfa\xed\xfe"  # a 64-bit Mach-O file, little-endian
TARGETS = {
    "x86_64-macos": ("Darwin", "x86_64", MACHO_64, 0x01000007),
    "aarch64-macos": ("Darwin", "arm64", MACHO_64, 0x0100000C),
    "x86_64-linux-musl": ("Linux", "x86_64", b"\x7fELF", 62),
}


def write_script(path, text):
    with open(path, "w") as script:
        script.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def write_toolchain():
    """Writes the wrappers and the toolchain file; returns the toolchain file's path."""
    system, processor, _, _ = TARGETS[TARGET]
    tools = os.path.join(BUILD, "zig")
    os.makedirs(tools, exist_ok=True)
    for name, command in (("c++", f"c++ -target {TARGET}"), ("ar", "ar"), ("ranlib", "ranlib")):
        write_script(os.path.join(tools, name), f'#!/bin/sh\nexec "{ZIG}" {command} "$@"\n')
    # A program for Linux with musl links statically: it needs nothing of the host then.
    static = 'set(CMAKE_EXE_LINKER_FLAGS_INIT -static)\n' if system == "Linux" else ""
    toolchain = os.path.join(tools, "toolchain.cmake")
    with open(toolchain, "w") as out:
        out.write(f"set(CMAKE_SYSTEM_NAME {system})\n"
                  f"set(CMAKE_SYSTEM_PROCESSOR {processor})\n"
                  f"set(CMAKE_CXX_COMPILER {tools}/c++)\n"
                  f"set(CMAKE_AR {tools}/ar)\n"
                  f"set(CMAKE_RANLIB {tools}/ranlib)\n" + static)
    return toolchain


def run(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


class PortBuild(unittest.TestCase):
    def test_builds_a_program_for_the_target(self):
        toolchain = write_toolchain()
        # A Debug build: Zig builds the C++ library for each target in the program's mode, and
        # CMake's own compiler checks build it in that mode too, so that once serves both.
        run(CMAKE, "-S", SOURCE, "-B", BUILD, "-G", "Ninja", f"-DCMAKE_TOOLCHAIN_FILE={toolchain}",
            "-DCMAKE_BUILD_TYPE=Debug", "-DBUILD_TESTING=OFF")
        run(CMAKE, "--build", BUILD, "--target", "posl")
        _, _, magic, machine = TARGETS[TARGET]
        with open(os.path.join(BUILD, "posl"), "rb") as program:
            header = program.read(64)
        self.assertEqual(header[:4], magic)
        if magic == MACHO_64:
            self.assertEqual(struct.unpack_from("<I", header, 4)[0], machine)
        else:
            self.assertEqual(struct.unpack_from("<H", header, 18)[0], machine)
            self.assertNotIn("INTERP", run("readelf", "-l", os.path.join(BUILD, "posl")),
                             "not linked statically")


if __name__ == "__main__":
    CMAKE, ZIG, TARGET, SOURCE, BUILD = sys.argv[1:6]
    del sys.argv[1:6]
    unittest.main()
