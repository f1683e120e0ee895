#!/usr/bin/env python3
"""The machines that a release ships the program for: the one list, read by tools/release, the
Zig toolchain, and the release and portability tests.

Usage: targets.py debian          Debian's architectures, one a line
       targets.py static          MACHINE ZIG_TARGET for each static or macOS program, one a line
       targets.py runs VERSION    NAME|PATH|QEMU|QEMU_CPU for each Linux program of the release
       targets.py qemu MACHINE    the command of qemu-user for MACHINE that runs here, if any
(runs: PATH is where the program is once the release is unpacked, QEMU the command of qemu-user
for its machine, and QEMU_CPU the processor that qemu-user is to be for it, empty when any will do)
"""
import subprocess
import sys
from collections import namedtuple

# A Debian package, by Debian's name for its architecture: its program's ELF machine and whether
# it is 64-bit, and qemu-user's name for the machine. A 32-bit program runs in the tests on the
# oldest processor that the architecture promises: an i686 without SSE, an ARMv7 with VFPv3-D16
# and without NEON.
Debian = namedtuple("Debian", "arch elf_machine wide qemu qemu_cpu")
DEBIAN = (
    Debian("amd64", 62, True, "x86_64", ""),
    Debian("arm64", 183, True, "aarch64", ""),
    Debian("armhf", 40, False, "arm", "cortex-r5f"),
    Debian("i386", 3, False, "i386", "pentium2"),
)

# What a Linux program for each of Debian's architectures may hold, so that it runs on the
# oldest processor of its name, as readelf -A and that architecture's objdump tell: the build
# attributes it must name and those it must not, and the instructions it must not use (a pattern
# over objdump's lines), but for the lines that `allowed` matches.
Baseline = namedtuple("Baseline", "attributes absent_attributes forbidden allowed")
BASELINE = {
    "amd64": Baseline((), (), r"%[yz]mm|\tv\S+\s.*%xmm", None),  # x86-64: no AVX
    "arm64": Baseline((), (), r"\bz\d+\.|\bp\d+/[mz]", None),  # ARMv8-A: no SVE
    # No NEON (its registers, loads, stores and integer types), no d16-d31; but the unwinder's
    # copy of the whole bank, which runs only for a frame whose unwind table names those
    # registers, and code for VFPv3-D16 has none.
    "armhf": Baseline(("Tag_FP_arch: VFPv3-D16",), ("Tag_Advanced_SIMD_arch",),
                      r"\bq\d+\b|\tv(ld|st)[1-4]\.|\.([ip](8|16|32|64)|[su]8)\b|"
                      r"\bd(1[6-9]|2\d|3[01])\b", r"\tv(ldm|stm)ia\s+r\d+, \{d16-d31\}$"),
    "i386": Baseline((), (), r"%[xyz]?mm\d", None),  # i686: no MMX, no SSE
}

# A program built with Zig, by the system and machine its file is named for: Zig's target and
# the processor the program must run on (Zig's default is a newer one for 32-bit machines);
# CMake's names for the system and processor; the link flags it needs; what its header says
# (the ELF machine, or the Mach-O CPU type) and whether it is 64-bit; qemu-user's machine and
# processor for it, when it runs here.
Static = namedtuple("Static", "system machine zig cpu cmake_system cmake_processor link_flags "
                              "elf_machine macho_cpu wide qemu qemu_cpu")
STATIC = (
    Static("linux", "x86_64", "x86_64-linux-musl", "", "Linux", "x86_64", "", 62, None, True,
           "x86_64", ""),
    Static("linux", "aarch64", "aarch64-linux-musl", "", "Linux", "aarch64", "", 183, None, True,
           "aarch64", ""),
    # Zig 0.11 crashes while it optimises its C++ library for 32-bit ARM: that library is built
    # unoptimised (the last -O of the link line decides), the program's own code still is. Zig's
    # v7a brings VFPv3 with 32 double registers (vfp3, d32), which a VFPv3-D16 lacks: both go.
    Static("linux", "armv7", "arm-linux-musleabihf", "generic+v7a+vfp3d16+thumb2-neon-vfp3-d32",
           "Linux", "armv7l", " -O0", 40, None, False, "arm", "cortex-r5f"),
    Static("linux", "i686", "x86-linux-musl", "i686", "Linux", "i686", "", 3, None, False,
           "i386", "pentium2"),
    Static("macos", "x86_64", "x86_64-macos", "", "Darwin", "x86_64", "", None, 0x01000007, True,
           "", ""),
    Static("macos", "arm64", "aarch64-macos", "", "Darwin", "arm64", "", None, 0x0100000C, True,
           "", ""),
)


def static(zig_target):
    """The program built for Zig's `zig_target`."""
    return next(target for target in STATIC if target.zig == zig_target)


def debian_of(target):
    """The Debian architecture of the same machine as the program `target`."""
    return next(d for d in DEBIAN if d.elf_machine == target.elf_machine)


def qemu(machine):
    """The command of qemu-user for `machine` that runs here, or None. Debian has named it
    qemu-MACHINE-static, and now names it qemu-MACHINE: each is tried."""
    for command in (f"qemu-{machine}-static", f"qemu-{machine}"):
        try:
            if subprocess.run([command, "--version"], capture_output=True).returncode == 0:
                return command
        except OSError:
            pass
    return None


def runs(version):
    """Each Linux program of the release: NAME|PATH|QEMU|QEMU_CPU, QEMU the command that runs
    here, else the name it would have, so that a test says what it lacks."""
    def line(name, path, machine, cpu):
        return f"{name}|{path}|{qemu(machine) or f'qemu-{machine}'}|{cpu}"
    return ([line(f"deb-{d.arch}", f"deb-{d.arch}/usr/bin/posl", d.qemu, d.qemu_cpu)
             for d in DEBIAN] +
            [line(f"linux-{s.machine}", f"posl-{version}-linux-{s.machine}/posl", s.qemu,
                  s.qemu_cpu) for s in STATIC if s.system == "linux"])


if __name__ == "__main__":
    if sys.argv[1:] == ["debian"]:
        print("\n".join(d.arch for d in DEBIAN))
    elif sys.argv[1:] == ["static"]:
        print("\n".join(f"{s.system}-{s.machine} {s.zig}" for s in STATIC))
    elif sys.argv[1:2] == ["runs"] and len(sys.argv) == 3:
        print("\n".join(runs(sys.argv[2])))
    elif sys.argv[1:2] == ["qemu"] and len(sys.argv) == 3:
        found = qemu(sys.argv[2])
        if not found:
            sys.exit(1)
        print(found)
    else:
        sys.exit(__doc__)
