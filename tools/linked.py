#!/usr/bin/env python3
"""What each program of the release holds besides its own code, under which licence, and the
notices that those licences ask to go with a copy of it: read from what was linked into the
program (tools/program_parts.py: the compile units of its unstripped copy, or the link map), by
tools/release and the Windows build (the files LIBRARIES and NOTICES of each archive), by
tools/sbom.py (the release's bill of materials) and by the tests.

Each linked file goes to the library whose tree holds it (TREES: Zig's copies of musl and of
LLVM's runtimes and its own compiler_rt; for Windows, the Debian package that has it). A file of
a library that carries a copyright notice of its own must be one that OWN_NOTICES names, with its
licence, and its notice goes along: a linked file that no library claims, or a notice that no
rule names, stops the release. The notices are read from the toolchain that links the code, so
they are those of the very code linked, and no copy of them in the project falls behind.

Usage: linked.py write KIND FOLDER ZIG PROGRAM   writes FOLDER/LIBRARIES and FOLDER/NOTICES for a
         program of KIND, linux or macos (built with the Zig in the folder ZIG, PROGRAM its
         unstripped copy), or win32 (LIBRARIES.txt and NOTICES.txt, CRLF, PROGRAM its link map)
       linked.py check KIND ZIG PROGRAM          says what is linked, and fails as a write would
"""
import fnmatch
import os
import re
import subprocess
import sys
import textwrap
from collections import namedtuple

import program_parts

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# A library in a program: its name and version; its licence, an SPDX expression; whether it is
# linked in; the notices that go with the program, as (title, text); and the Debian package it
# comes from, as (name, architecture), if it does.
Library = namedtuple("Library", "name version licence static notices package",
                     defaults=(None,))

# A tree of others' code that a program of Zig may link files of: its name; its folder under
# Zig's; its version and licence (texts, or functions of Zig's folder); the file of its notice
# there; and whether a file of it has only the tree's own terms (a function of the file's text).
Tree = namedtuple("Tree", "name folder version licence notice plain")

LLVM = "Apache-2.0 WITH LLVM-exception"
GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"
MINGW_COPYRIGHT = "/usr/share/doc/mingw-w64-common/copyright"
MINGW_RUNTIME_LICENCE = "LicenseRef-mingw-w64-runtime"


def run(*command):
    return subprocess.run(command, capture_output=True, check=True, text=True,
                          env=dict(os.environ, LC_ALL="C")).stdout


def zig_version(zig):
    return run(os.path.join(zig, "zig"), "version").strip()


def llvm_version(zig):
    """The version of LLVM that Zig's runtimes come from: that of its Clang."""
    return run(os.path.join(zig, "zig"), "cc", "--version").split("clang version ", 1)[1].split()[0]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def llvm_licence(tree):
    """LLVM's licence and, until its relicensing is done, the legacy terms that the tree's
    LICENSE.TXT keeps beside it."""
    def licence(zig):
        text = read(os.path.join(zig, "lib", tree, "LICENSE.TXT"))
        if re.search(r'dual licensed under both the University of Illinois\s+"BSD-Like"\s+'
                     r'license\s+and the MIT license', text):
            return f"{LLVM} AND (NCSA OR MIT)"
        if "University of Illinois/NCSA" in text:
            return f"{LLVM} AND NCSA"
        sys.exit(f"linked: lib/{tree}/LICENSE.TXT: legacy terms that this tool does not know")
    return licence


def only_musl_terms(text):
    """musl's own files carry no notice ("the omission of copyright and license comments in
    each file is in the interest of source tree size", its COPYRIGHT says)."""
    return not re.search(r"copyright|licen[cs]e|permission", text, re.I)


def only_llvm_terms(text):
    """LLVM's files carry its header, which names its licence and no other, and no copyright."""
    named = re.findall(r"SPDX-License-Identifier:\s*(.*?)\s*(?:\*/)?$", text, re.M)
    return "copyright" not in text.lower() and all(n == LLVM for n in named)


def zig_licence(_):
    return "MIT"


TREES = (
    # Zig 0.11.0 carries musl 1.2.4; Zig is pinned by its content (tools/packages).
    Tree("musl", "lib/libc/musl", "1.2.4", "MIT", "lib/libc/musl/COPYRIGHT", only_musl_terms),
    Tree("libc++", "lib/libcxx", llvm_version, llvm_licence("libcxx"), "lib/libcxx/LICENSE.TXT",
         only_llvm_terms),
    Tree("libc++abi", "lib/libcxxabi", llvm_version, llvm_licence("libcxxabi"),
         "lib/libcxxabi/LICENSE.TXT", only_llvm_terms),
    Tree("libunwind", "lib/libunwind", llvm_version, llvm_licence("libunwind"),
         "lib/libunwind/LICENSE.TXT", only_llvm_terms),
    # One compile unit of Zig's own code, under Zig's licence.
    Tree("compiler_rt (Zig's)", "lib/compiler_rt", zig_version, zig_licence, "LICENSE", None),
)

# The files of those trees with a copyright notice of their own, as musl's COPYRIGHT names them
# (a pattern under the tree's folder), and the licence of each.
OWN_NOTICES = {
    "musl": (("src/string/arm/memcpy.S", "BSD-2-Clause"),  # Android's, from Bionic
             ("src/string/aarch64/*", "MIT"),  # Arm's
             ("*/x86_64/*", "MIT"),  # the x86_64 port, Nicholas J. Kain's
             ("src/regex/reg*", "BSD-2-Clause"), ("src/regex/tre*", "BSD-2-Clause"),  # TRE's
             ("src/stdlib/qsort.c", "MIT")),  # Valentin Ochs's smoothsort
}

# The Debian packages whose files a Windows program links, by the library they hold.
WINDOWS_PACKAGES = {
    "mingw-w64-i686-dev": ("MinGW-w64 runtime", f"ZPL-2.1 AND {MINGW_RUNTIME_LICENCE}",
                           lambda: [("MinGW-w64 runtime", mingw_notice())]),
    "g++-mingw-w64-i686-win32": ("libstdc++", GCC_RUNTIME, list),
    "gcc-mingw-w64-i686-win32": ("libgcc", GCC_RUNTIME, list),
}

# What a program uses from the system it runs on, which the release does not hold.
SYSTEM = {
    "linux": (),
    "macos": (Library("libSystem (part of macOS)", None, "LicenseRef-Apple-system", False, []),),
    "win32": (Library("msvcrt.dll and KERNEL32.dll (part of Windows)", None,
                      "LicenseRef-Windows-system", False, []),),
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
    paragraphs = read(MINGW_COPYRIGHT).strip("\n").split("\n\n")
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


def leading_comment(path, text):
    """The first comment of a source file, where its notice is: /* ... */, or // lines."""
    found = re.search(r"/\*.*?\*/|(?://[^\n]*\n)+", text, re.S)
    if not found:
        sys.exit(f"linked: {path}: a copyright notice outside a leading comment")
    return found.group(0).rstrip("\n") + "\n"


def own(part, program):
    """Whether a linked file is the program's own: in the source, or in the program's build."""
    here = os.path.dirname(os.path.abspath(program))
    return any(part.startswith(folder + os.sep) for folder in (SOURCE, here))


def zig_libraries(zig, parts):
    """The libraries of TREES that a program of Zig links PARTS of (its files besides its own),
    each with its licences and notices: the tree's, and those of its files with notices of their
    own."""
    found = {}
    for part in parts:
        tree = next((t for t in TREES if part.startswith(os.path.join(zig, t.folder) + os.sep) or
                     part == os.path.join(zig, t.folder)), None)
        if tree is None:
            sys.exit(f"linked: {part} is linked in, and no library here holds it")
        licences, notices = found.setdefault(tree, ({value(tree.licence, zig)}, {}))
        if not tree.plain or tree.plain(text := read(part)):
            continue
        name = os.path.relpath(part, os.path.join(zig, tree.folder))
        rule = next((licence for pattern, licence in OWN_NOTICES.get(tree.name, ())
                     if fnmatch.fnmatch(name, pattern)), None)
        if rule is None:
            sys.exit(f"linked: {tree.name}'s {name} is linked in, with a notice of its own, and "
                     "no rule of OWN_NOTICES names its licence")
        licences.add(rule)
        notices[f"{tree.name}: {name}"] = leading_comment(part, text)
    held = []
    for tree in (t for t in TREES if t in found):
        licences, notices = found[tree]
        first = value(tree.licence, zig)  # the tree's own, then the others of its files
        held.append(Library(tree.name, value(tree.version, zig),
                            " AND ".join(sorted(licences, key=lambda n: (n != first, n))), True,
                            [(tree.name, read(os.path.join(zig, tree.notice)))] +
                            sorted(notices.items())))
    return held


def windows_libraries(parts):
    """The libraries of the Debian packages that hold PARTS, the files besides its own that a
    Windows program links."""
    packages = set()
    for part in parts:
        said = subprocess.run(["dpkg-query", "-S", os.path.realpath(part)], capture_output=True,
                              text=True, env=dict(os.environ, LC_ALL="C"))
        package = said.stdout.split(":", 1)[0]
        if said.returncode != 0 or package not in WINDOWS_PACKAGES:
            sys.exit(f"linked: {part} is linked in, from "
                     f"{package or 'no Debian package'}, which no library here names")
        packages.add(package)
    found = []
    for package, (name, licence, notices) in WINDOWS_PACKAGES.items():
        if package in packages:
            version, arch = run("dpkg-query", "-W", "-f=${Version} ${Architecture}",
                                package).split()
            found.append(Library(name, version, licence, True, notices(), (package, arch)))
    return found


def libraries(kind, zig, program):
    """Every library of a program of KIND: what it links in, then what it uses of the system."""
    parts = [part for part in program_parts.parts(program) if not own(part, program)]
    linked = windows_libraries(parts) if kind == "win32" else zig_libraries(zig, parts)
    return linked + list(SYSTEM[kind])


def libraries_text(held, windows):
    """The short file: each library, its version, licence and how it is linked, at 80
    columns."""
    lines = ["The program posl holds, besides its own code (MIT, see "
             f"LICENSE{'.txt' if windows else ''}):", ""]
    for library in held:
        how = "linked in" if library.static else "used from the system"
        version = f" {library.version}" if library.version else ""
        lines += textwrap.wrap(f"- {library.name}{version}: {library.licence}, {how}", 80,
                               subsequent_indent="  ", break_on_hyphens=False)
    lines += ["", f"NOTICES{'.txt' if windows else ''} holds the notices that these licences ask "
              "to go with the program."]
    return "\n".join(lines) + "\n"


def notices_text(held):
    return "\n".join(f"{'=' * 70}\n{title}\n{'=' * 70}\n\n{text}"
                     for library in held for title, text in library.notices)


def write(kind, folder, zig, program):
    held = libraries(kind, zig, program)
    windows = kind == "win32"
    suffix, newline = (".txt", "\r\n") if windows else ("", "\n")
    for name, text in (("LIBRARIES", libraries_text(held, windows)),
                       ("NOTICES", notices_text(held))):
        with open(os.path.join(folder, name + suffix), "w", newline=newline) as out:
            out.write(text)


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "write" and sys.argv[2] in SYSTEM:
        write(*sys.argv[2:])
    elif len(sys.argv) == 5 and sys.argv[1] == "check" and sys.argv[2] in SYSTEM:
        print(libraries_text(libraries(*sys.argv[2:]), False), end="")
    else:
        sys.exit(__doc__)
