#!/usr/bin/env python3
"""Writes a CMake toolchain file that cross-builds with Zig's C++ compiler for another system,
and prints its path.

Zig's `zig c++` carries the C and C++ library headers of macOS and of musl, which Debian's
compilers lack. It is called through small wrapper scripts in the build folder, named in the
toolchain file there, so that it serves that build alone. A program for Linux links statically
against musl, and needs nothing of the system it runs on; every program is stripped, and each
link is made a second time unstripped, as PROGRAM.unstripped beside it, from which
tools/linked.py reads what went into it. The paths may hold any character: each is quoted as
the shell and CMake want it.

Usage: zig_toolchain.py ZIG TARGET BUILD_DIR
(TARGET: a Zig target of tools/targets.py, such as aarch64-linux-musl or x86_64-macos)
"""
import os
import shlex
import stat
import sys

from targets import STATIC, static


def write_script(path, text):
    with open(path, "w") as script:
        script.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


# The compiler: a compile as it is asked for; a link (no -c) as it is asked for, stripped, and
# once more without -s into OUTPUT.unstripped.
WRAPPER = """#!/bin/bash
compiler=(ZIG_CXX)
output= unstripped=()
for argument; do
  [[ $argument != -c ]] || exec "${compiler[@]}" "$@"
  if [[ $output == next ]]; then output=$argument argument+=.unstripped; fi
  [[ $argument != -o ]] || output=next
  [[ $argument == -s ]] || unstripped+=("$argument")
done
LINK_ON
if [[ -n $output ]]; then "${compiler[@]}" "${unstripped[@]}" || exit; fi
exec "${compiler[@]}" "$@"
"""


def cmake_quote(text):
    """TEXT as one quoted argument of CMake."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$") + '"'


def write_toolchain(zig, target, build_dir):
    """Writes the wrappers and the toolchain file into BUILD_DIR/zig; returns the file's path."""
    program = static(target)
    system, processor, cpu, link_flags = (program.cmake_system, program.cmake_processor,
                                          program.cpu, program.link_flags)
    tools = os.path.join(os.path.abspath(build_dir), "zig")
    os.makedirs(tools, exist_ok=True)
    cpu_flag = f" -mcpu={cpu}" if cpu else ""
    link_on = ""
    if system == "Darwin":
        # Zig hashes a Mach-O program for its LC_UUID in as many pieces as it has CPUs: a link
        # runs on one, the first this builder allows, so that every builder writes the same.
        link_on = ('compiler=(taskset -c "$(LC_ALL=C taskset -cp $$ | '
                   'sed \'s/.*: *\\([0-9]*\\).*/\\1/\')" "${compiler[@]}")')
    compiler = f"{shlex.quote(zig)} c++ -target {target}{cpu_flag}"
    write_script(os.path.join(tools, "c++"),
                 WRAPPER.replace("ZIG_CXX", compiler).replace("LINK_ON", link_on))
    for name in ("ar", "ranlib"):
        write_script(os.path.join(tools, name), f'#!/bin/sh\nexec {shlex.quote(zig)} {name} "$@"\n')
    static_flag = " -static" if system == "Linux" else ""
    toolchain = os.path.join(tools, "toolchain.cmake")
    with open(toolchain, "w") as out:
        out.write(f"set(CMAKE_SYSTEM_NAME {system})\n"
                  f"set(CMAKE_SYSTEM_PROCESSOR {processor})\n"
                  f"set(CMAKE_CXX_COMPILER {cmake_quote(tools + '/c++')})\n"
                  f"set(CMAKE_AR {cmake_quote(tools + '/ar')})\n"
                  f"set(CMAKE_RANLIB {cmake_quote(tools + '/ranlib')})\n"
                  f'set(CMAKE_EXE_LINKER_FLAGS_INIT "-s{static_flag}{link_flags}")\n'
                  # Zig builds the C++ library once for each target and mode: CMake's own checks
                  # are built in the mode of the program, so that one build serves both.
                  "set(CMAKE_TRY_COMPILE_CONFIGURATION Release)\n")
    return toolchain


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in (target.zig for target in STATIC):
        sys.exit(__doc__)
    print(write_toolchain(*sys.argv[1:]))
