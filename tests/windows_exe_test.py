#!/usr/bin/env python3
"""Checks that the Windows build is a 32-bit console program that runs on a plain Windows: PE32
for Intel 80386, the console subsystem, and no DLL imported beyond those every Windows has.

Usage: windows_exe_test.py OBJDUMP POSL_EXE
"""
import re
import subprocess
import sys
import unittest

OBJDUMP = ""
POSL_EXE = ""
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}


class WindowsExecutable(unittest.TestCase):
    def test_is_a_self_contained_32_bit_console_program(self):
        headers = subprocess.run([OBJDUMP, "-p", POSL_EXE], check=True, capture_output=True,
                                 text=True).stdout
        self.assertIn("file format pei-i386", headers)
        self.assertRegex(headers, r"Magic\s+010b\s+\(PE32\)")
        self.assertRegex(headers, r"Subsystem\s+00000003\s+\(Windows CUI\)")
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(dlls, "no imports found")
        self.assertLessEqual(dlls, SYSTEM_DLLS)


if __name__ == "__main__":
    OBJDUMP, POSL_EXE = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
