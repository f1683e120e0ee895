"""Checks how tools/linked.py gives each file linked into a program of Zig to its library, with
the licences and notices that go along, on a Zig folder of the test's own: musl's own files under
musl's COPYRIGHT, a file with a notice of its own under the licence that its rule names and with
that notice, LLVM's files under their LICENSE.TXT with its legacy terms; and that the release
stops on a linked file that no library holds, on a notice that no rule names, and on legacy terms
that it does not know. And that a Windows program's file of no Debian package stops it too.

POSL_TEST names "source_dir".
"""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import linked  # noqa: E402

COPYRIGHT = "musl as a whole is licensed under the following standard MIT license\n"
ANDROID = ("/*\n * Copyright (C) 2008 The Android Open Source Project\n"
           " * Redistributions in binary form must reproduce the above copyright\n */")
LLVM_HEADER = ("//===----------------------------------------------------------------------===//\n"
               "// Part of the LLVM Project, under the Apache License v2.0 with LLVM Exceptions.\n"
               "// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception\n")
DUAL = ('Apache License v2.0 with LLVM Exceptions\nThe libc++ library is dual licensed under both '
        'the University of Illinois\n"BSD-Like" license and the MIT license.\n')
LLVM_AND_LEGACY = "Apache-2.0 WITH LLVM-exception AND (NCSA OR MIT)"
FAKE_ZIG = """#!/bin/sh
case $1 in
  version) echo 0.11.0 ;;
  cc) echo "clang version 16.0.6 (the test's)" ;;
esac
"""


@pytest.fixture
def zig(tmp_path):
    """A Zig folder with musl's COPYRIGHT and libc++'s LICENSE.TXT, and a zig that says its
    versions."""
    folder = tmp_path / "zig"
    (folder / "lib" / "libc" / "musl").mkdir(parents=True)
    (folder / "lib" / "libc" / "musl" / "COPYRIGHT").write_text(COPYRIGHT)
    (folder / "lib" / "libcxx").mkdir()
    (folder / "lib" / "libcxx" / "LICENSE.TXT").write_text(DUAL)
    (folder / "zig").write_text(FAKE_ZIG)
    (folder / "zig").chmod(0o755)
    return folder


def linked_file(zig, name, text):
    path = zig / "lib" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    return str(path)


@pytest.mark.parametrize("files, held", [
    ({"libc/musl/src/stdio/printf.c": "int printf;\n"},
     [("musl", "1.2.4", "MIT", [("musl", COPYRIGHT)])]),
    ({"libc/musl/src/stdio/printf.c": "int printf;\n",
      "libc/musl/src/string/arm/memcpy.S": ANDROID + "\nmemcpy:\n"},
     [("musl", "1.2.4", "MIT AND BSD-2-Clause",
       [("musl", COPYRIGHT), ("musl: src/string/arm/memcpy.S", ANDROID + "\n")])]),
    ({"libcxx/src/new.cpp": LLVM_HEADER + "void* operator new(unsigned long);\n"},
     [("libc++", "16.0.6", LLVM_AND_LEGACY, [("libc++", DUAL)])]),
], ids=["musl-own-file", "android-memcpy", "llvm-file"])
def test_each_linked_file_brings_its_library_licence_and_notices(zig, files, held):
    parts = [linked_file(zig, name, text) for name, text in files.items()]
    found = linked.zig_libraries(str(zig), parts)
    assert [(lib.name, lib.version, lib.licence, lib.notices) for lib in found] == held


@pytest.mark.parametrize("name, text, licence_file, said", [
    ("libc/musl/src/math/sin.c", "/* Copyright (C) 1993 by Sun Microsystems */\n", DUAL,
     "musl's src/math/sin.c is linked in, with a notice of its own, and no rule"),
    ("libcxx/src/ryu/d2s.cpp", LLVM_HEADER + "// Copyright 2018 Ulf Adams\n", DUAL,
     "libc++'s src/ryu/d2s.cpp is linked in, with a notice of its own, and no rule"),
    ("libcxx/src/new.cpp", LLVM_HEADER, "Apache License v2.0 with LLVM Exceptions\n",
     "lib/libcxx/LICENSE.TXT: legacy terms that this tool does not know"),
    ("other/src/thing.c", "int thing;\n", DUAL, "is linked in, and no library here holds it"),
], ids=["notice-no-rule-names", "llvm-file-with-another-notice", "unknown-legacy-terms",
        "file-of-no-library"])
def test_the_release_stops_where_a_linked_file_has_no_known_licence(
        zig, name, text, licence_file, said):
    (zig / "lib" / "libcxx" / "LICENSE.TXT").write_text(licence_file)
    with pytest.raises(SystemExit) as stopped:
        linked.zig_libraries(str(zig), [linked_file(zig, name, text)])
    assert said in str(stopped.value)


def test_a_windows_program_stops_on_a_file_of_no_debian_package(tmp_path):
    stray = tmp_path / "libstray.a"
    stray.write_bytes(b"!<arch>\n")
    with pytest.raises(SystemExit) as stopped:
        linked.windows_libraries([str(stray)])
    assert str(stopped.value) == (f"linked: {stray} is linked in, from no Debian package, "
                                  "which no library here names")
