#!/usr/bin/env python3
"""The machines that a release ships the program for, and the names of the release's files: the
one list and the one place for each, read by tools/release, the Zig toolchain, the build and the
release and portability tests.

Usage: targets.py debian            Debian's architectures, one a line
       targets.py static            NAME ZIG_TARGET for each static or macOS program, one a line
       targets.py runs VERSION      NAME|PATH|QEMU|QEMU_CPU for each Linux program of the release
       targets.py qemu MACHINE      the command of qemu-user for MACHINE that runs here, if any
       targets.py file KIND VERSION [TARGET]   the name of a file of the release (see FILES)
       targets.py folder ARCHIVE    the folder at the top of an archive of the release
       targets.py tarball           FILE FROM for each file of a tarball (see TARBALL)
(runs: PATH is where the program is once the release is unpacked, QEMU the command of qemu-user
for its machine, and QEMU_CPU the processor that qemu-user is to be for it, empty when any will do)
"""
import subprocess
import sys
from collections import namedtuple

# What a Linux program for a machine may hold, so that it runs on the oldest processor of its
# name, as readelf -A and that machine's objdump tell: the build attributes it must name and
# those it must not, and the instructions it must not use (a pattern over objdump's lines), but
# for the lines that `allowed` matches.
Baseline = namedtuple("Baseline", "attributes absent_attributes forbidden allowed")

# A machine of the Linux programs, by the name that qemu-user gives it: its ELF machine and
# whether it is 64-bit; the GNU type whose binutils read its programs; the processor that
# qemu-user is to be for them, empty when any will do: a 32-bit program runs in the tests on the
# oldest processor its name promises, an i686 without SSE, an ARMv7 with VFPv3-D16 and without
# NEON; and its Baseline.
Machine = namedtuple("Machine", "elf wide gnu_type qemu_cpu baseline")
MACHINES = {
    "x86_64": Machine(62, True, "x86_64-linux-gnu", "",
                      Baseline((), (), r"%[yz]mm|\tv\S+\s.*%xmm", None)),  # x86-64: no AVX
    "aarch64": Machine(183, True, "aarch64-linux-gnu", "",
                       Baseline((), (), r"\bz\d+\.|\bp\d+/[mz]", None)),  # ARMv8-A: no SVE
    # No NEON (its registers, loads, stores and integer types), no d16-d31; but the unwinder's
    # copy of the whole bank, which runs only for a frame whose unwind table names those
    # registers, and code for VFPv3-D16 has none.
    "arm": Machine(40, False, "arm-linux-gnueabihf", "cortex-r5f",
                   Baseline(("Tag_FP_arch: VFPv3-D16",), ("Tag_Advanced_SIMD_arch",),
                            r"\bq\d+\b|\tv(ld|st)[1-4]\.|\.([ip](8|16|32|64)|[su]8)\b|"
                            r"\bd(1[6-9]|2\d|3[01])\b", r"\tv(ldm|stm)ia\s+r\d+, \{d16-d31\}$")),
    "i386": Machine(3, False, "i686-linux-gnu", "pentium2",
                    Baseline((), (), r"%[xyz]?mm\d", None)),  # i686: no MMX, no SSE
}

# A Debian package, by Debian's name for its architecture, and its machine (MACHINES).
Debian = namedtuple("Debian", "arch machine")
DEBIAN = (
    Debian("amd64", "x86_64"),
    Debian("arm64", "aarch64"),
    Debian("armhf", "arm"),
    Debian("i386", "i386"),
)

# A program built with Zig, by the system and machine its file is named for: Zig's target and
# the processor the program must run on (Zig's default is a newer one for 32-bit machines);
# CMake's names for the system and processor; the link flags it needs; for Linux its machine
# (MACHINES), for macOS the CPU type of its Mach-O header.
Static = namedtuple("Static", "system machine zig cpu cmake_system cmake_processor link_flags "
                              "linux_machine macho_cpu")
STATIC = (
    Static("linux", "x86_64", "x86_64-linux-musl", "", "Linux", "x86_64", "", "x86_64", None),
    Static("linux", "aarch64", "aarch64-linux-musl", "", "Linux", "aarch64", "", "aarch64", None),
    # Zig 0.11 crashes while it optimises its C++ library for 32-bit ARM: that library is built
    # unoptimised (the last -O of the link line decides), the program's own code still is. Zig's
    # v7a brings VFPv3 with 32 double registers (vfp3, d32), which a VFPv3-D16 lacks: both go.
    Static("linux", "armv7", "arm-linux-musleabihf", "generic+v7a+vfp3d16+thumb2-neon-vfp3-d32",
           "Linux", "armv7l", " -O0", "arm", None),
    Static("linux", "i686", "x86-linux-musl", "i686", "Linux", "i686", "", "i386", None),
    Static("macos", "x86_64", "x86_64-macos", "", "Darwin", "x86_64", "", None, 0x01000007),
    Static("macos", "arm64", "aarch64-macos", "", "Darwin", "arm64", "", None, 0x0100000C),
)

# Each file of a release by its kind, the one place that names them: a Debian package (TARGET an
# architecture), a tarball of a static or macOS program (TARGET its name, SYSTEM-MACHINE), the
# Windows zip, each archive holding a folder named like itself less its suffix, and what
# describes them all.
FILES = {
    "deb": "posl_{version}_{target}.deb",
    "tarball": "posl-{version}-{target}.tar.gz",
    "zip": "posl-{version}-win32.zip",
    "sums": "SHA256SUMS",
    "signature": "SHA256SUMS.minisig",
    "sbom": "posl-{version}.spdx.json",
    "buildinfo": "BUILDINFO",
}
SUFFIXES = (".tar.gz", ".zip")

# What a tarball's folder holds, each file from where it comes: the build of its program, the
# source, or what tools/linked.py writes of the code that the program holds.
TARBALL = (("posl", "build"), ("posl.1", "build"), ("ru/posl.1", "build"), ("README.md", "source"),
           ("LICENSE", "source"), ("LIBRARIES", "linked"), ("NOTICES", "linked"))


# What the Windows zip's folder holds, as its build installs it.
ZIP = ("posl.exe", "README.txt", "LICENSE.txt", "LIBRARIES.txt", "NOTICES.txt")


def release_file(kind, version, target=""):
    """The name of the release's file of `kind` (a key of FILES)."""
    return FILES[kind].format(version=version, target=target)


def folder_of(archive):
    """The folder at the top of an archive of the release, named like it."""
    return next(archive[:-len(suffix)] for suffix in SUFFIXES if archive.endswith(suffix))


def name_of(target):
    """The name of a static or macOS program, as its tarball names it."""
    return f"{target.system}-{target.machine}"


def packages(version):
    """The release's packages and archives, each file that its sums list: (name, kind, target),
    the target a row of DEBIAN or STATIC, or None for the zip."""
    return ([(release_file("deb", version, d.arch), "deb", d) for d in DEBIAN] +
            [(release_file("tarball", version, name_of(s)), "tarball", s) for s in STATIC] +
            [(release_file("zip", version), "zip", None)])


def static(zig_target):
    """The program built for Zig's `zig_target`."""
    return next(target for target in STATIC if target.zig == zig_target)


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
    def line(name, path, machine):
        return f"{name}|{path}|{qemu(machine) or f'qemu-{machine}'}|{MACHINES[machine].qemu_cpu}"
    return ([line(f"deb-{d.arch}", f"deb-{d.arch}/usr/bin/posl", d.machine) for d in DEBIAN] +
            [line(f"linux-{s.machine}",
                  f"{folder_of(release_file('tarball', version, name_of(s)))}/posl",
                  s.linux_machine) for s in STATIC if s.linux_machine])


def main(args):
    if args == ["debian"]:
        return "\n".join(d.arch for d in DEBIAN)
    if args == ["static"]:
        return "\n".join(f"{name_of(s)} {s.zig}" for s in STATIC)
    if args == ["tarball"]:
        return "\n".join(f"{name} {source}" for name, source in TARBALL)
    if args[:1] == ["runs"] and len(args) == 2:
        return "\n".join(runs(args[1]))
    if args[:1] == ["qemu"] and len(args) == 2:
        return qemu(args[1]) or sys.exit(1)
    if args[:1] == ["file"] and len(args) in (3, 4) and args[1] in FILES:
        return release_file(*args[1:])
    if args[:1] == ["folder"] and len(args) == 2:
        return folder_of(args[1])
    sys.exit(__doc__)


if __name__ == "__main__":
    print(main(sys.argv[1:]))
