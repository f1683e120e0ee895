#!/usr/bin/env python3
"""What went into a program when it was linked, read from the program itself or from its link:

- an ELF program, unstripped: the source file of each compile unit of its DWARF (binutils'
  objdump for its machine reads them);
- a Mach-O program, unstripped: the source files that its debug map names (the N_SO entries of
  its symbol table), as dsymutil reads them;
- a GNU ld link map (-Wl,-Map): each object file that it loaded, and each archive that a
  member was taken from.

So a new file in a program cannot go unseen: tools/linked.py gives each one to the library it
belongs to, or stops. Usage: program_parts.py PROGRAM_OR_MAP   (prints them, one a line)
"""
import os
import re
import struct
import subprocess
import sys

from targets import MACHINES

N_SO = 0x64


def run(*command):
    return subprocess.run(command, capture_output=True, check=True, text=True,
                          env=dict(os.environ, LC_ALL="C")).stdout


def elf_units(path, data):
    """The DW_AT_name of each compile unit, as an absolute path where it has a DW_AT_comp_dir."""
    elf = struct.unpack_from("<H", data, 18)[0]
    machine = next((m for m in MACHINES.values() if m.elf == elf), None)
    if machine is None:
        sys.exit(f"program_parts: {path}: an ELF program of machine {elf}, of no machine of the "
                 "release")
    # The binutils of that machine.
    dump = run(f"{machine.gnu_type}-objdump", "--dwarf=info", "--dwarf-depth=1", path)
    units = []
    for unit in dump.split("DW_TAG_compile_unit")[1:]:
        fields = dict(re.findall(r"DW_AT_(name|comp_dir)\s*:(?: \([^)]*\):)? (.*)", unit))
        if "name" not in fields:
            sys.exit(f"program_parts: {path}: a compile unit with no name")
        units.append(os.path.join(fields.get("comp_dir", ""), fields["name"].strip()))
    if not units:
        sys.exit(f"program_parts: {path}: no compile units: is it stripped?")
    return units


def macho_units(path, data):
    """The source files of a Mach-O program's debug map: its N_SO entries come in groups, each
    ended by an empty one, of the folder of the compile and the file compiled."""
    commands = struct.unpack_from("<I", data, 16)[0]
    at, symtab = 32, None
    for _ in range(commands):
        command, size = struct.unpack_from("<II", data, at)
        if command == 2:  # LC_SYMTAB
            symtab = struct.unpack_from("<IIII", data, at + 8)
        at += size
    if not symtab:
        sys.exit(f"program_parts: {path}: no symbol table: is it stripped?")
    offset, count, strings, _ = symtab
    units, group = [], []
    for index in range(count):
        name, kind = struct.unpack_from("<IB", data, offset + 16 * index)
        if kind != N_SO:
            continue
        text = data[strings + name:data.index(b"\0", strings + name)].decode() if name else ""
        if text:
            group.append(text)
            continue
        if group:
            units.append(os.path.join(*group))
        group = []
    if not units:
        sys.exit(f"program_parts: {path}: no debug map: is it stripped?")
    return units


def map_parts(path, text):
    """The files that a GNU ld map says were linked: each object file loaded, and each archive
    that a member was taken from; relative ones from the folder of the link, where the map is."""
    found = re.findall(r"^LOAD (.*\.(?:o|obj|res))$", text, re.M)
    found += re.findall(r"^(\S.*\.a)\(.*\)$", text, re.M)
    if not found:
        sys.exit(f"program_parts: {path}: not a link map of GNU ld")
    here = os.path.dirname(os.path.abspath(path))
    return [os.path.normpath(os.path.join(here, part)) for part in found]


def parts(path):
    """The source files, or for a link map the object files and archives, of a program, each
    once, sorted."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"\x7fELF":
        found = elf_units(path, data)
    elif data[:4] == b"\xcf\xfa\xed\xfe":
        found = macho_units(path, data)
    else:
        found = map_parts(path, data.decode(errors="replace"))
    return sorted(set(os.path.normpath(part) for part in found))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print("\n".join(parts(sys.argv[1])))
