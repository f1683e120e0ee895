#!/usr/bin/env python3
"""Cross-builds posl with Zig for another system, through the program's own CMake build and the
toolchain of tools/zig_toolchain.py, and checks that what comes out is a program for that system.

Usage: port_build.py CMAKE ZIG TARGET SOURCE_DIR BUILD_DIR
(TARGET: x86_64-macos, aarch64-macos or x86_64-linux-musl; BUILD_DIR/posl is the program)
"""
import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from targets import static  # noqa: E402
from zig_toolchain import write_toolchain  # noqa: E402

CMAKE = ZIG = TARGET = SOURCE = BUILD = ""


def run(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


class PortBuild(unittest.TestCase):
    def test_builds_a_program_for_the_target(self):
        toolchain = write_toolchain(ZIG, TARGET, BUILD)
        # A Release build, as the release makes: Zig then builds its C++ library for the target
        # once for both.
        run(CMAKE, "-S", SOURCE, "-B", BUILD, "-G", "Ninja", f"-DCMAKE_TOOLCHAIN_FILE={toolchain}",
            "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF")
        run(CMAKE, "--build", BUILD, "--target", "posl")
        target = static(TARGET)
        with open(os.path.join(BUILD, "posl"), "rb") as program:
            header = program.read(64)
        if target.macho_cpu is not None:
            self.assertEqual(header[:4], b"\xcf\xfa\xed\xfe")  # a 64-bit Mach-O file
            self.assertEqual(struct.unpack_from("<I", header, 4)[0], target.macho_cpu)
        else:
            self.assertEqual(header[:4], b"\x7fELF")
            self.assertEqual(struct.unpack_from("<H", header, 18)[0], target.elf_machine)
            self.assertNotIn("INTERP", run("readelf", "-l", os.path.join(BUILD, "posl")),
                             "not linked statically")


if __name__ == "__main__":
    CMAKE, ZIG, TARGET, SOURCE, BUILD = sys.argv[1:6]
    del sys.argv[1:6]
    unittest.main()
