#!/usr/bin/env python3
"""Writes a CMake toolchain file that cross-builds with Zig's C++ compiler for another system,
and prints its path.

Zig's `zig c++` carries the C and C++ library headers of macOS and of musl, which Debian's
compilers lack. It is called through small wrapper scripts in the build folder, named in the
toolchain file there, so that it serves that build alone. A program for Linux links statically
against musl, and needs nothing of the system it runs on; every program is stripped.

Usage: zig_toolchain.py ZIG TARGET BUILD_DIR
(TARGET: a Zig target of TARGETS, such as aarch64-linux-musl or x86_64-macos)
"""
import os
import stat
import sys

# For each target: CMake's name for its system and processor, the processor that the program must
# run on, for Zig (its default is a newer one for 32-bit machines), and the link flags it needs.
TARGETS = {
    "x86_64-linux-musl": ("Linux", "x86_64", "", ""),
    "aarch64-linux-musl": ("Linux", "aarch64", "", ""),
    # Debian armhf's floor: ARMv7 with VFPv3-D16, and no NEON. Zig 0.11 crashes while it
    # optimises its C++ library for 32-bit ARM: that library is built unoptimised (the last -O of
    # the link line decides), the program's own code still is.
    "arm-linux-musleabihf": ("Linux", "armv7l", "generic+v7a+vfp3d16+thumb2-neon", " -O0"),
    # Debian i386's floor: an i686, without SSE.
    "x86-linux-musl": ("Linux", "i686", "i686", ""),
    "x86_64-macos": ("Darwin", "x86_64", "", ""),
    "aarch64-macos": ("Darwin", "arm64", "", ""),
}


def write_script(path, text):
    with open(path, "w") as script:
        script.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def write_toolchain(zig, target, build_dir):
    """Writes the wrappers and the toolchain file into BUILD_DIR/zig; returns the file's path."""
    system, processor, cpu, link_flags = TARGETS[target]
    tools = os.path.join(os.path.abspath(build_dir), "zig")
    os.makedirs(tools, exist_ok=True)
    cpu_flag = f" -mcpu={cpu}" if cpu else ""
    for name, command in (("c++", f"c++ -target {target}{cpu_flag}"), ("ar", "ar"),
                          ("ranlib", "ranlib")):
        write_script(os.path.join(tools, name), f'#!/bin/sh\nexec "{zig}" {command} "$@"\n')
    static = " -static" if system == "Linux" else ""
    toolchain = os.path.join(tools, "toolchain.cmake")
    with open(toolchain, "w") as out:
        out.write(f"set(CMAKE_SYSTEM_NAME {system})\n"
                  f"set(CMAKE_SYSTEM_PROCESSOR {processor})\n"
                  f"set(CMAKE_CXX_COMPILER {tools}/c++)\n"
                  f"set(CMAKE_AR {tools}/ar)\n"
                  f"set(CMAKE_RANLIB {tools}/ranlib)\n"
                  f'set(CMAKE_EXE_LINKER_FLAGS_INIT "-s{static}{link_flags}")\n'
                  # Zig builds the C++ library once for each target and mode: CMake's own checks
                  # are built in the mode of the program, so that one build serves both.
                  "set(CMAKE_TRY_COMPILE_CONFIGURATION Release)\n")
    return toolchain


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in TARGETS:
        sys.exit(__doc__)
    print(write_toolchain(*sys.argv[1:]))
