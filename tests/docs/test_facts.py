#!/usr/bin/env python3
"""The facts that the prose states, against their one source: the length that the exercise
names, and what follows from it, and the texts of the program that prose quotes, as
tests/expected.py holds them, which every run checks against the program; and the machines and
the files of a release, and what each archive holds, as tools/targets.py names them, with the
cross compilers that tools/packages must list for them. Each fact is a row: what it is, where
prose states it, and what it must be; a change to the fact fails here, naming each stale place.
The manual pages, the package's text and the Windows guide take the length from the sources at
build time. POSL_TEST names "source_dir".
"""
import os
import re
import subprocess
import sys

import pytest

import expected

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
from project import version  # noqa: E402
from targets import (DEBIAN, MACHINES, STATIC, TARBALL, ZIP, name_of, packages,  # noqa: E402
                     release_file)

LENGTH = expected.LENGTH
RESULT = expected.result_length("0")
# (what the fact is, where prose states it, what it must be)
FACTS = [
    ("the length", r"sequence of (\d+) zeros and ones", (LENGTH,)),
    ("the length", r"holds at least (\d+) characters", (LENGTH,)),
    ("the length", r"nor in their first (\d+)\b", (LENGTH,)),
    ("the result's length", r"none occurs in the (\d+) characters printed", (RESULT,)),
    ("the result's length", r"[Tt]he program's work is (\d+) characters", (RESULT,)),
    ("the results of longer starts", r"the result holds (\d+) to (\d+) characters",
     (LENGTH, 2 * LENGTH - 1)),
]


def untracked_prose(source):
    """The paths of the texts of prose under `source`, outside the build folders."""
    found = []
    for folder, folders, names in os.walk(source):
        folders[:] = [name for name in folders if not name.startswith(("build", "dist", "."))]
        found += [os.path.relpath(os.path.join(folder, name), source) for name in names
                  if name.endswith((".md", ".in"))]
    return found


@pytest.fixture(scope="module")
def prose(setup):
    """Each text of prose of the source, by its path in the tree: what it says. In a checkout,
    those that git tracks; in a tree unpacked from an archive, those outside the build folders."""
    source = setup["source_dir"]
    tracked = subprocess.run(["git", "ls-files", "*.md", "*.in"], cwd=source,
                             capture_output=True, text=True)
    listed = tracked.stdout.split() if tracked.returncode == 0 else untracked_prose(source)
    texts = {}
    for path in listed:
        with open(os.path.join(source, path), encoding="utf-8") as file:
            texts[path] = file.read()
    return texts


@pytest.mark.parametrize("pattern,values", [row[1:] for row in FACTS],
                         ids=[f"{row[0]}: {row[1]}" for row in FACTS])
def test_each_place_that_states_a_fact_states_it_as_it_is(prose, pattern, values):
    found, stale = 0, []
    for path, text in prose.items():
        for match in re.finditer(pattern, " ".join(text.split())):
            found += 1
            if tuple(int(number) for number in match.groups()) != values:
                stale.append(f"{path}: '{match[0]}', where {values} holds")
    assert found, "no prose states this any more: take its row out, or say it again"
    assert not stale, "stale: " + "; ".join(stale)


def test_the_readmes_exercise_and_session_are_what_the_program_prints(prose):
    readme = " ".join(prose["README.md"].split())
    assert " ".join(expected.EXERCISE.split()) in readme.replace(" > ", " "), (
        "README.md quotes another exercise")
    session = re.search(r"## A session\s+```text\n(.*?)```", prose["README.md"], re.S)[1]
    typed = expected.transcript("0", True).replace(
        expected.START_QUESTION + "\n", expected.START_QUESTION + "\n0\n").replace(
        expected.STAGES_QUESTION + "\n", expected.STAGES_QUESTION + "\ny\n")
    assert session == "$ posl\n" + typed


def install_table(readme):
    """The rows of the README's table of what to install."""
    section = readme.split("## Install it", 1)[1].split("\n## ", 1)[0]
    return [row for row in section.splitlines() if row.startswith("| ") and "---" not in row]


def test_the_readme_names_each_file_of_the_release_and_no_other(prose):
    rows = install_table(prose["README.md"])
    named = {name for row in rows
             for name in re.findall(r"(?:`|\./| )(posl[-_][^`\s]+\.(?:deb|tar\.gz|zip))`", row)}
    files = {name for name, _, _ in packages(version())}
    assert named - files == set(), "README.md names files that the release has not"

    def row_of(target, kind, word, name):
        """The row of the target's kind and system names the target: its file, or its word."""
        kin = [row for row in rows if any(other in row for other in others(kind, target))]
        assert kin, f"README.md: no row for {name}"
        return any(name in row or f"`{word}`" in row for row in kin)

    def others(kind, target):
        return [n for n, k, t in packages(version()) if k == kind and
                (kind == "deb" or (t and t.system == target.system))]
    stale = [d.arch for d in DEBIAN
             if not row_of(d, "deb", d.arch, release_file("deb", version(), d.arch))]
    stale += [name_of(s) for s in STATIC if not row_of(
        s, "tarball", s.machine, release_file("tarball", version(), name_of(s)))]
    assert not stale, "README.md's table does not name: " + ", ".join(stale)


# (file, the sentence or item that lists what an archive holds, what it must name)
ARCHIVES = [
    ("README.md", "Each tarball holds", [name for name, _ in TARBALL]),
    ("README.md", "The zip holds", ZIP),
    ("doc/RELEASE.md", "- a tarball for each program", [name for name, _ in TARBALL]),
    ("doc/RELEASE.md", "- the Windows zip", ZIP),
]


@pytest.mark.parametrize("path,start,held", [row for row in ARCHIVES],
                         ids=[f"{row[0]}: {row[1]}" for row in ARCHIVES])
def test_what_the_prose_says_an_archive_holds_is_what_it_holds(prose, path, start, held):
    text = prose[path]
    assert start in text, f"{path} no longer says '{start}'"
    said = re.split(r"\n\n|\n- ", text.split(start, 1)[1], maxsplit=1)[0]
    missing = [name for name in held if f"`{name}`" not in said]
    assert not missing, f"{path}, '{start}', names not: " + ", ".join(missing)


def release_rows():
    """The rows of tools/packages that the release needs: (what shows it is there, package)."""
    with open(os.path.join(TOOLS, "packages"), encoding="utf-8") as file:
        rows = [line.split() for line in file if line[:1].isalpha()]
    return {(row[1], row[2]) for row in rows if "release" in row[0].split(",")}


@pytest.mark.parametrize("target", [d for d in DEBIAN if d.arch != "amd64"], ids=lambda d: d.arch)
def test_each_package_made_across_has_its_compiler_and_library_listed(target):
    """The release is made on amd64, Zig's own machine: every other architecture it packages
    for needs Debian's cross compiler and that architecture's C++ library."""
    gnu_type = MACHINES[target.machine].gnu_type
    rows = release_rows()
    assert (f"{gnu_type}-g++", f"g++-{gnu_type}") in rows
    assert f"libstdc++6:{target.arch}" in {package for _, package in rows}


# Each machine of a static program but the builder's own.
ACROSS = sorted({s.linux_machine for s in STATIC if s.linux_machine not in (None, "x86_64")})


@pytest.mark.parametrize("machine", ACROSS)
def test_each_static_programs_machine_has_its_binutils_listed(machine):
    """The release's tests read each static program's instructions with its machine's objdump:
    on amd64, the builder's own binutils; for another machine, Debian's binutils for it, which
    its cross compiler also brings."""
    gnu_type = MACHINES[machine].gnu_type
    listed = {package for _, package in release_rows()}
    assert {f"g++-{gnu_type}", f"binutils-{gnu_type}"} & listed, (
        f"tools/packages lists neither g++-{gnu_type} nor binutils-{gnu_type}")


# (file, the texts it quotes, which of them): the places where prose quotes what the program says
QUOTED = [
    ("doc/posl.1.in", "UNTRANSLATED", "START_QUESTION"),
    ("doc/posl.1.in", "UNTRANSLATED", "STAGES_QUESTION"),
    ("doc/posl.1.in", "UNTRANSLATED", "PROMPT"),
    ("doc/posl.ru.1.in", "RUSSIAN", "START_QUESTION"),
    ("doc/posl.ru.1.in", "RUSSIAN", "STAGES_QUESTION"),
    ("doc/posl.ru.1.in", "UNTRANSLATED", "PROMPT"),
    ("README.md", "RUSSIAN", "STAGES_QUESTION"),
    ("README.md", "RUSSIAN", "PROMPT"),
]


@pytest.mark.parametrize("path,language,name", QUOTED, ids=[" ".join(row) for row in QUOTED])
def test_each_text_that_prose_quotes_is_the_programs(prose, path, language, name):
    text = getattr(getattr(expected, language), name)
    assert " ".join(text.split()) in " ".join(prose[path].split()), (
        f"{path} no longer quotes the program's {name} ({language}): {text}")


# (file, the sentence that says something of each static Linux program's machine)
MACHINES_LISTED = [
    ("doc/RELEASE.md", "of every static one in its instructions"),
]


@pytest.mark.parametrize("path,start", MACHINES_LISTED,
                         ids=[" ".join(row) for row in MACHINES_LISTED])
def test_prose_that_goes_through_the_static_machines_names_each(prose, path, start):
    text = " ".join(prose[path].split())
    assert start in text, f"{path} no longer says '{start}'"
    said = text.split(start, 1)[1].split(";", 1)[0]
    missing = [s.machine for s in STATIC if s.system == "linux" and s.machine not in said]
    assert not missing, f"{path}, '{start}', names not: " + ", ".join(missing)
