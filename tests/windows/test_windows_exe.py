#!/usr/bin/env python3
"""Checks the Windows build as it is shipped: a stripped 32-bit console program that runs on a
plain Windows (PE32 for Intel 80386, the console subsystem, no DLL beyond those every Windows
has), with its version details and manifest, and the release archive that holds it with a
guide for Windows users and the licence.

POSL_TEST names "objdump_program", "exe_file", "archive_file" and "version".
"""
import os
import re
import struct
import subprocess
import zipfile
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}
RT_VERSION, RT_MANIFEST = 16, 24
# The Windows versions that a manifest can name, Vista to 10 and 11.
SUPPORTED_OS = {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}


def resources(image):
    """The resources of a PE image, as {(type, id): data}, read from its resource directory."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    rva = struct.unpack_from("<I", image, optional + 96 + 2 * 8)[0]  # data directory 2
    table = optional + optional_size

    def offset(address):
        for n in range(sections):
            size, start, _, raw = struct.unpack_from("<4I", image, table + 40 * n + 8)
            if start <= address < start + size:
                return address - start + raw
        raise ValueError(f"RVA {address:#x} is in no section")

    base = offset(rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<2H", image, base + directory + 12)
        for n in range(named + numbered):
            key, target = struct.unpack_from("<2I", image, base + directory + 16 + 8 * n)
            yield key, target

    found = {}
    for kind, types in entries(0):
        for ident, names in entries(types & 0x7FFFFFFF):
            for _, leaf in entries(names & 0x7FFFFFFF):
                data, size = struct.unpack_from("<2I", image, base + leaf)
                found[(kind, ident)] = image[offset(data):offset(data) + size]
    return found


def version_strings(info):
    """The fixed file version and the strings of a VS_VERSIONINFO resource."""
    def block(at):
        """A block's key, its text (None when its value is binary), its value, its end, and
        where its children begin."""
        length, value_length, is_text = struct.unpack_from("<3H", info, at)
        end = at + 6
        while info[end:end + 2] != b"\0\0":
            end += 2
        key = info[at + 6:end].decode("utf-16-le")
        value = (end + 2 + 3) & ~3
        size = value_length * 2 if is_text else value_length
        text = info[value:value + size].decode("utf-16-le").rstrip("\0") if is_text else None
        return key, text, info[value:value + size], at + length, (value + size + 3) & ~3

    strings = {}

    def walk(at, end):
        while at < end:
            key, text, _, after, children = block(at)
            if text:
                strings[key] = text
            walk(children, after)
            at = (after + 3) & ~3

    key, _, fixed, after, children = block(0)
    assert key == "VS_VERSION_INFO", key
    walk(children, after)
    ms, ls = struct.unpack_from("<2I", fixed, 8)
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), strings


def assert_matches(text, pattern):
    assert re.search(pattern, text), f"no {pattern!r} in {text!r}"


def assert_no_match(text, pattern):
    assert not re.search(pattern, text), f"{pattern!r} in {text!r}"


def objdump(setup, *flags):
    return subprocess.run([setup["objdump_program"], *flags, setup["exe_file"]], check=True,
                          capture_output=True, text=True).stdout


def test_is_a_self_contained_32_bit_console_program(setup):
    headers = objdump(setup, "-p")
    assert "file format pei-i386" in headers
    assert_matches(headers, r"Magic\s+010b\s+\(PE32\)")
    assert_matches(headers, r"Subsystem\s+00000003\s+\(Windows CUI\)")
    dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
    assert dlls, "no imports found"
    assert dlls <= SYSTEM_DLLS


def test_is_stripped(setup):
    sections = re.findall(r"^\s*\d+\s+(\S+)", objdump(setup, "-h"), re.MULTILINE)
    assert ".text" in sections
    assert [s for s in sections if s.startswith(".debug")] == []
    assert "SYMBOL TABLE:\nno symbols\n" in objdump(setup, "-t")


def test_has_its_version_details_and_a_manifest(setup):
    with open(setup["exe_file"], "rb") as exe:
        found = resources(exe.read())
    assert (RT_VERSION, 1) in found
    fixed, strings = version_strings(found[(RT_VERSION, 1)])
    major, minor, patch = (int(n) for n in setup["version"].split("."))
    assert fixed == (major, minor, patch, 0)
    names = ("FileVersion", "ProductVersion", "ProductName", "InternalName", "OriginalFilename")
    assert {key: strings.get(key) for key in names} == {
        "FileVersion": setup["version"], "ProductVersion": setup["version"],
        "ProductName": "posl", "InternalName": "posl", "OriginalFilename": "posl.exe"}
    assert strings.get("FileDescription")
    manifest = found[(RT_MANIFEST, 1)].decode()
    assert_matches(manifest, r'<requestedExecutionLevel level="asInvoker"')
    assert set(re.findall(r'<supportedOS Id="\{([^}]*)\}"', manifest)) == SUPPORTED_OS


def archive_readme(setup):
    top = os.path.basename(setup["archive_file"])[:-len(".zip")]
    with zipfile.ZipFile(setup["archive_file"]) as archive:
        return archive.read(f"{top}/README.txt")


def test_the_release_archive_holds_the_program_the_readme_and_the_licence(setup):
    top = os.path.basename(setup["archive_file"])[:-len(".zip")]
    with zipfile.ZipFile(setup["archive_file"]) as archive:
        assert sorted(archive.namelist()) == [f"{top}/{name}" for name in (
            "LIBRARIES.txt", "LICENSE.txt", "NOTICES.txt", "README.txt", "posl.exe")]
        licence = archive.read(f"{top}/LICENSE.txt")
        with open(setup["exe_file"], "rb") as exe:
            assert archive.read(f"{top}/posl.exe") == exe.read()
    # Every Notepad shows a README with a byte order mark and CRLF line ends as it is.
    readme = archive_readme(setup)
    assert readme.startswith(b"\xef\xbb\xbf")
    assert_no_match(readme, rb"[^\r]\n")
    assert readme.endswith(b"\r\n")
    assert licence.startswith(b"MIT License\r\n")
    assert_no_match(licence, rb"[^\r]\n")


# What would tell a Windows user to build the program on Linux, or show Markdown.
LINUX_BUILD_SIGNS = ("tools/", "cmake", "apt ", "apt-get", "sudo", "git clone", "ninja", "debian",
                     "```", "](")


def test_the_archive_readme_is_a_plain_guide_for_windows_users(setup):
    lines = archive_readme(setup).decode("utf-8-sig").split("\r\n")
    assert "posl.exe" in " ".join(lines[:4]), "the program is named near the top"
    assert [line for line in lines if len(line) > 80] == [], "lines past 80 columns"
    text = "\n".join(lines).lower()
    assert [sign for sign in LINUX_BUILD_SIGNS if sign in text] == [], "signs of a Linux build"
