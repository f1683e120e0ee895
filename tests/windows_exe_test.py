#!/usr/bin/env python3
"""Checks the Windows build as it is shipped: a stripped 32-bit console program that runs on a
plain Windows (PE32 for Intel 80386, the console subsystem, no DLL beyond those every Windows
has), and the release archive that holds it with the README.

Usage: windows_exe_test.py OBJDUMP POSL_EXE ARCHIVE
"""
import os
import re
import subprocess
import sys
import unittest
import zipfile

OBJDUMP = ""
POSL_EXE = ""
ARCHIVE = ""
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}


def objdump(*flags):
    return subprocess.run([OBJDUMP, *flags, POSL_EXE], check=True, capture_output=True,
                          text=True).stdout


class WindowsExecutable(unittest.TestCase):
    def test_is_a_self_contained_32_bit_console_program(self):
        headers = objdump("-p")
        self.assertIn("file format pei-i386", headers)
        self.assertRegex(headers, r"Magic\s+010b\s+\(PE32\)")
        self.assertRegex(headers, r"Subsystem\s+00000003\s+\(Windows CUI\)")
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(dlls, "no imports found")
        self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_is_stripped(self):
        sections = re.findall(r"^\s*\d+\s+(\S+)", objdump("-h"), re.MULTILINE)
        self.assertIn(".text", sections)
        self.assertEqual([s for s in sections if s.startswith(".debug")], [])
        self.assertIn("SYMBOL TABLE:\nno symbols\n", objdump("-t"))

    def test_the_release_archive_holds_the_program_and_the_readme(self):
        top = os.path.basename(ARCHIVE)[:-len(".zip")]
        with zipfile.ZipFile(ARCHIVE) as archive:
            self.assertEqual(sorted(archive.namelist()),
                             [f"{top}/README.txt", f"{top}/posl.exe"])
            with open(POSL_EXE, "rb") as exe:
                self.assertEqual(archive.read(f"{top}/posl.exe"), exe.read())


if __name__ == "__main__":
    OBJDUMP, POSL_EXE, ARCHIVE = sys.argv.pop(1), sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
