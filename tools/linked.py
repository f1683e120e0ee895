#!/usr/bin/env python3
"""What each program of the release holds besides its own code, under which licence, and the
notices that those licences ask to go with a copy of the program: the one list, read by
tools/release and the Windows build (the files LIBRARIES and NOTICES of each archive), by
tools/sbom.py (the release's bill of materials) and by the tests.

The notices are read when the release is made from the toolchain that links the code: Zig's own
copies of musl's and its own licence, and Debian's copyright file of the MinGW-w64 runtime, of
which the paragraphs of the runtime (mingw-w64-crt) are taken, not those of its headers. So they
are always those of the very code linked, and no copy of them in the project falls behind.

Usage: linked.py write KIND FOLDER ZIG   writes FOLDER/LIBRARIES and FOLDER/NOTICES for a program
                                         of KIND: linux or macos (built with the Zig at ZIG), or
                                         win32 (LIBRARIES.txt and NOTICES.txt, CRLF, ZIG unused)
"""
import os
import subprocess
import sys
from collections import namedtuple

# A library in a program: its name; its version (a text, a function of the Zig folder that
# reads it, or None for a part of the system); its licence, as an SPDX expression; whether it is
# linked in; and the file of its notice when its licence asks that one go with a program that
# holds it (a path under Zig's folder, or a function of that folder).
Library = namedtuple("Library", "name version licence static notice")

MINGW_COPYRIGHT = "/usr/share/doc/mingw-w64-common/copyright"
MINGW_RUNTIME_LICENCE = "LicenseRef-mingw-w64-runtime"


def debian_version(package):
    """The version of an installed Debian package, such as the MinGW-w64 runtime's."""
    return lambda _: subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                    capture_output=True, check=True, text=True).stdout


def zig_version(zig):
    return subprocess.run([os.path.join(zig, "zig"), "version"], capture_output=True,
                          check=True, text=True).stdout.strip()


def llvm_version(zig):
    """The version of LLVM that Zig's libc++ comes from: that of its Clang."""
    said = subprocess.run([os.path.join(zig, "zig"), "cc", "--version"], capture_output=True,
                          check=True, text=True).stdout
    return said.split("clang version ", 1)[1].split()[0]


# The libraries of LLVM that Zig builds from source and links in: their licence's exception
# asks for no notice in a program.
LLVM = "Apache-2.0 WITH LLVM-exception"
LIBCXX = (Library("libc++", llvm_version, LLVM, True, None),
          Library("libc++abi", llvm_version, LLVM, True, None))
ZIG_RUNTIME = Library("compiler_rt (Zig's)", zig_version, "MIT", True, "LICENSE")
GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"

LIBRARIES = {
    # Zig 0.11.0 carries musl 1.2.4; Zig is pinned by its content (tools/packages).
    "linux": (Library("musl", "1.2.4", "MIT", True, "lib/libc/musl/COPYRIGHT"), *LIBCXX,
              Library("libunwind", llvm_version, LLVM, True, None), ZIG_RUNTIME),
    "macos": (*LIBCXX, ZIG_RUNTIME,
              Library("libSystem (part of macOS)", None,
                      "LicenseRef-Apple-system", False, None)),
    "win32": (Library("MinGW-w64 runtime", debian_version("mingw-w64-i686-dev"),
                      f"ZPL-2.1 AND {MINGW_RUNTIME_LICENCE}", True, lambda _: mingw_notice()),
              Library("libstdc++", debian_version("g++-mingw-w64-i686-win32"), GCC_RUNTIME, True,
                      None),
              Library("libgcc", debian_version("gcc-mingw-w64-i686-win32"), GCC_RUNTIME, True,
                      None),
              Library("msvcrt.dll and KERNEL32.dll (part of Windows)", None,
                      "LicenseRef-Windows-system", False, None)),
}

# The libraries of Debian that a package's program can name in its Depends, by their licences.
DEBIAN_SYSTEM = {"libc6": "LGPL-2.1-or-later", "libstdc++6": GCC_RUNTIME, "libgcc-s1": GCC_RUNTIME}

# The texts of the licences above that SPDX has no name for.
EXTRACTED = {
    MINGW_RUNTIME_LICENCE: lambda: mingw_notice(),
    "LicenseRef-Apple-system": lambda: "Part of macOS, under Apple's licence for it; not in "
                                       "the release.",
    "LicenseRef-Windows-system": lambda: "Part of Windows, under Microsoft's licence for it; "
                                         "not in the release.",
}


def fields_of(paragraph):
    """A paragraph of a Debian control-style file: each field's name and its lines."""
    fields, name = {}, None
    for line in paragraph.splitlines():
        if line[:1] in (" ", "\t") and name:
            fields[name].append(line.strip())
        elif ":" in line:
            name, first = line.split(":", 1)
            fields[name] = [first.strip()]
    return fields


def mingw_notice():
    """The paragraphs of Debian's copyright file of MinGW-w64 that cover its runtime: its header,
    those of every file (*) and of mingw-w64-crt, and the licences that they name."""
    with open(MINGW_COPYRIGHT) as f:
        paragraphs = f.read().strip("\n").split("\n\n")
    fields = [fields_of(paragraph) for paragraph in paragraphs]
    kept, named = {0}, set()
    for at, field in enumerate(fields):
        patterns = " ".join(field.get("Files", [])).split()
        if "*" in patterns or any(p.startswith("mingw-w64-crt/") for p in patterns):
            kept.add(at)
            named.update(n.strip() for n in field["License"][0].replace(" or ", " and ")
                         .split(" and "))
    kept.update(at for at, field in enumerate(fields)
                if at and "Files" not in field and field.get("License", [""])[0] in named)
    return "\n\n".join(paragraphs[at] for at in sorted(kept)) + "\n"


def value(what, zig):
    return what(zig) if callable(what) else what


def notice_text(library, zig):
    if callable(library.notice):
        return library.notice(zig)
    with open(os.path.join(zig, library.notice)) as f:
        return f.read()


def libraries_text(kind, zig):
    """The short file: each library, its version, licence and how it is linked."""
    lines = ["The program posl holds, besides its own code (MIT, see LICENSE):", ""]
    for library in LIBRARIES[kind]:
        how = "linked in" if library.static else "used from the system"
        version = f" {value(library.version, zig)}" if library.version else ""
        lines.append(f"- {library.name}{version}: {library.licence}, {how}")
    lines += ["", "NOTICES holds the notices that these licences ask to go with the program."]
    return "\n".join(lines) + "\n"


def notices_text(kind, zig):
    parts = [f"{'=' * 70}\n{library.name}\n{'=' * 70}\n\n{notice_text(library, zig)}"
             for library in LIBRARIES[kind] if library.notice]
    return "\n".join(parts)


def write(kind, folder, zig):
    windows = kind == "win32"
    suffix, newline = (".txt", "\r\n") if windows else ("", "\n")
    for name, text in (("LIBRARIES", libraries_text(kind, zig)),
                       ("NOTICES", notices_text(kind, zig))):
        if windows:
            text = text.replace("NOTICES holds", "NOTICES.txt holds").replace(
                "see LICENSE)", "see LICENSE.txt)")
        with open(os.path.join(folder, name + suffix), "w", newline=newline) as out:
            out.write(text)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "write" and sys.argv[2] in LIBRARIES:
        write(*sys.argv[2:])
    else:
        sys.exit(__doc__)
