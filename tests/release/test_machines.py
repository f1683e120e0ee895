"""Checks that each program of a release made by tools/release runs on the oldest processor of
its machine, as Debian's architecture of that machine promises: its build attributes (readelf
-A) and, for the static programs, its instructions (its machine's objdump), against the Baseline
of its machine in the table MACHINES of tools/targets.py; and that the arm64 macOS program's
ad-hoc signature holds.

POSL_TEST names "dist_dir", the release; "version"; and "source_dir", its source.
"""
import hashlib
import re
import struct
import subprocess

import pytest

from release_files import deb_program, tarball_program
from targets import DEBIAN, MACHINES, STATIC

LINUX = [t for t in STATIC if t.linux_machine]


# Each Linux program, from its package or its tarball, and the machine whose oldest processor it
# must run on.
linux_programs = pytest.mark.parametrize(
    "program, machine", [((deb_program, t), MACHINES[t.machine]) for t in DEBIAN] +
    [((tarball_program, t), MACHINES[t.linux_machine]) for t in LINUX],
    ids=[f"deb-{t.arch}" for t in DEBIAN] + [f"linux-{t.machine}" for t in LINUX])


@linux_programs
def test_each_linux_program_has_the_build_attributes_of_its_machines_oldest_processor(
        release, program, machine, tmp_path):
    read, target = program
    path = tmp_path / "posl"
    path.write_bytes(read(release, target))
    attributes = subprocess.run(["readelf", "-A", path], capture_output=True, check=True,
                                text=True).stdout
    tags = {line.split(":")[0].strip() for line in attributes.splitlines() if ":" in line}
    for wanted in machine.baseline.attributes:
        assert f"  {wanted}\n" in attributes
    assert tags.isdisjoint(machine.baseline.absent_attributes), attributes


# Only the static programs: Debian's armhf code is Thumb-2 with data between its instructions,
# which the disassembly of a stripped program cannot tell apart from them.
@pytest.mark.parametrize("target", LINUX, ids=[t.machine for t in LINUX])
def test_each_static_program_uses_no_instruction_beyond_its_machines_oldest_processor(
        release, target, tmp_path):
    path = tmp_path / "posl"
    path.write_bytes(tarball_program(release, target))
    machine = MACHINES[target.linux_machine]
    baseline = machine.baseline
    code = subprocess.run([machine.gnu_type + "-objdump", "-d", "--no-show-raw-insn", path],
                          capture_output=True, check=True, text=True).stdout.splitlines()
    assert len(code) > 1000, "objdump read no code"
    beyond = [line for line in code if re.search(baseline.forbidden, line) and
              not (baseline.allowed and re.search(baseline.allowed, line))]
    assert beyond == [], f"{len(beyond)} instructions beyond the baseline"


def code_directory_mismatches(program):
    """The pages of a Mach-O program whose hash in its code signature's CodeDirectory is not
    theirs, and whether that signature is ad hoc; as macOS checks the pages that it loads."""
    ncmds = struct.unpack_from("<I", program, 16)[0]
    at, signature = 32, None
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", program, at)
        if cmd == 0x1D:  # LC_CODE_SIGNATURE
            signature = struct.unpack_from("<II", program, at + 8)
        at += size
    assert signature, "no code signature"
    offset, _ = signature
    magic, _, count = struct.unpack_from(">III", program, offset)
    assert magic == 0xFADE0CC0, "not an embedded signature"
    for index in range(count):
        kind, blob = struct.unpack_from(">II", program, offset + 12 + 8 * index)
        if kind == 0:  # the CodeDirectory
            cd = offset + blob
    magic, _, _, flags, hash_offset, _, _, slots, limit, hash_size, hash_type, _, page_log = \
        struct.unpack_from(">IIIIIIIIIBBBB", program, cd)
    assert (magic, hash_type, hash_size) == (0xFADE0C02, 2, 32), "a SHA-256 CodeDirectory"
    page = 1 << page_log
    assert slots == -(-limit // page)
    wrong = [i for i in range(slots)
             if hashlib.sha256(program[i * page:min((i + 1) * page, limit)]).digest() !=
             program[cd + hash_offset + 32 * i:cd + hash_offset + 32 * (i + 1)]]
    return wrong, bool(flags & 0x2)


def test_the_arm64_macos_program_keeps_a_valid_ad_hoc_signature(release):
    arm64, = (t for t in STATIC if t.system == "macos" and t.machine == "arm64")
    assert code_directory_mismatches(tarball_program(release, arm64)) == ([], True)
