#!/usr/bin/env python3
"""Writes a CMake toolchain file that cross-builds with Zig's C++ compiler for another system,
and prints its path.

Zig's `zig c++` carries the C and C++ library headers of macOS and of musl, which Debian's
compilers lack. It is called through small wrapper scripts in the build folder, named in the
toolchain file there, so that it serves that build alone. A program for Linux links statically
against musl, and needs nothing of the system it runs on; every program is stripped.

Usage: zig_toolchain.py ZIG TARGET BUILD_DIR
(TARGET: a Zig target of tools/targets.py, such as aarch64-linux-musl or x86_64-macos)
"""
import os
import stat
import sys

from targets import STATIC, static


def write_script(path, text):
    with open(path, "w") as script:
        script.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def write_toolchain(zig, target, build_dir):
    """Writes the wrappers and the toolchain file into BUILD_DIR/zig; returns the file's path."""
    program = static(target)
    system, processor, cpu, link_flags = (program.cmake_system, program.cmake_processor,
                                          program.cpu, program.link_flags)
    tools = os.path.join(os.path.abspath(build_dir), "zig")
    os.makedirs(tools, exist_ok=True)
    cpu_flag = f" -mcpu={cpu}" if cpu else ""
    compiler = f'exec "{zig}" c++ -target {target}{cpu_flag} "$@"\n'
    if system == "Darwin":
        # Zig hashes a Mach-O program for its LC_UUID in as many pieces as it has CPUs: a link
        # runs on one, the first this builder allows, so that every builder writes the same.
        compiler = ('for argument; do [ "$argument" != -c ] || ' + compiler +
                    "done\nfirst=$(LC_ALL=C taskset -cp $$ | sed 's/.*: *\\([0-9]*\\).*/\\1/')\n"
                    'exec taskset -c "$first" ' + compiler[len("exec "):])
    write_script(os.path.join(tools, "c++"), "#!/bin/sh\n" + compiler)
    for name in ("ar", "ranlib"):
        write_script(os.path.join(tools, name), f'#!/bin/sh\nexec "{zig}" {name} "$@"\n')
    static_flag = " -static" if system == "Linux" else ""
    toolchain = os.path.join(tools, "toolchain.cmake")
    with open(toolchain, "w") as out:
        out.write(f"set(CMAKE_SYSTEM_NAME {system})\n"
                  f"set(CMAKE_SYSTEM_PROCESSOR {processor})\n"
                  f"set(CMAKE_CXX_COMPILER {tools}/c++)\n"
                  f"set(CMAKE_AR {tools}/ar)\n"
                  f"set(CMAKE_RANLIB {tools}/ranlib)\n"
                  f'set(CMAKE_EXE_LINKER_FLAGS_INIT "-s{static_flag}{link_flags}")\n'
                  # Zig builds the C++ library once for each target and mode: CMake's own checks
                  # are built in the mode of the program, so that one build serves both.
                  "set(CMAKE_TRY_COMPILE_CONFIGURATION Release)\n")
    return toolchain


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in (target.zig for target in STATIC):
        sys.exit(__doc__)
    print(write_toolchain(*sys.argv[1:]))
