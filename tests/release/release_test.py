#!/usr/bin/env python3
"""Checks a release that tools/release made: that it holds exactly its files, each of the kind
and for the machine it names, that the checksums hold, that every archive is made as a
reproducible one (root's members in sorted order, fixed modes, none dated after the release's
time), and that lintian finds nothing to say of the Debian packages. The programs themselves run
through the table of piped runs elsewhere, from what --unpack lays out.

Usage: release_test.py DIST VERSION SOURCE_DIR LINTIAN
       release_test.py --unpack DIST OUT
(--unpack: each tarball into OUT, and each package's files into OUT/deb-ARCH, OUT made anew)
"""
import gzip
import hashlib
import io
import os
import shutil
import stat
import struct
import subprocess
import sys
import tarfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from targets import DEBIAN, STATIC  # noqa: E402

DIST = VERSION = SOURCE = LINTIAN = ""

DEBIAN_ARCHS = tuple(target.arch for target in DEBIAN)


def names():
    return ([f"posl_{VERSION}_{arch}.deb" for arch in DEBIAN_ARCHS] +
            [f"posl-{VERSION}-{target.system}-{target.machine}.tar.gz" for target in STATIC] +
            [f"posl-{VERSION}-win32.zip"])


def source_file(name):
    with open(os.path.join(SOURCE, name), "rb") as f:
        return f.read()


def elf_facts(program):
    """The machine of an ELF program, whether it is 64-bit, whether it asks for a dynamic
    loader, and whether it still has a symbol table."""
    assert program[:4] == b"\x7fELF", "not an ELF file"
    wide = program[4] == 2
    machine = struct.unpack_from("<H", program, 18)[0]
    if wide:
        phoff, shoff = struct.unpack_from("<QQ", program, 32)
        phsize, phnum, shsize, shnum = struct.unpack_from("<HHHH", program, 54)
    else:
        phoff, shoff = struct.unpack_from("<II", program, 28)
        phsize, phnum, shsize, shnum = struct.unpack_from("<HHHH", program, 42)
    interp = any(struct.unpack_from("<I", program, phoff + i * phsize)[0] == 3
                 for i in range(phnum))
    symtab = any(struct.unpack_from("<I", program, shoff + i * shsize + 4)[0] == 2
                 for i in range(shnum))
    return machine, wide, interp, symtab


def dpkg_deb(*args):
    return subprocess.run(["dpkg-deb", *args], capture_output=True, check=True).stdout


def release_time():
    """The one time of the release: SOURCE_DATE_EPOCH, else that of the source's last commit."""
    return int(subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "pack.py"), "epoch"],
                              capture_output=True, check=True, text=True).stdout)


def ar_members(path):
    """Each member of an ar archive, such as a Debian package: (name, time, uid, gid)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"!<arch>\n", "not an ar archive"
    found, at = [], 8
    while at < len(data):
        header = data[at:at + 60].decode()
        found.append((header[:16].strip(), int(header[16:28]), int(header[28:34]),
                      int(header[34:40])))
        size = int(header[48:58])
        at += 60 + size + size % 2
    return found


def tar_members(data):
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return tar.getmembers()


class Reproducible(unittest.TestCase):
    """What two builds of the same source could otherwise differ in: owners, modes, order and
    times of every archive's members."""

    def assert_tar_members_fixed(self, members, when):
        names = [member.name for member in members]
        self.assertEqual(names, sorted(names, key=lambda name: name.split("/")), "order")
        for member in members:
            with self.subTest(member.name):
                self.assertEqual((member.uid, member.gid), (0, 0))
                self.assertIn(member.uname, ("root", ""))
                self.assertIn(member.gname, ("root", ""))
                wanted = 0o755 if member.isdir() or member.mode & 0o100 else 0o644
                self.assertEqual(member.mode, wanted, oct(member.mode))
                self.assertLessEqual(member.mtime, when)

    def test_tarballs(self):
        when = release_time()
        for name in names():
            if name.endswith(".tar.gz"):
                with self.subTest(name), open(os.path.join(DIST, name), "rb") as f:
                    packed = f.read()
                    self.assertEqual(struct.unpack_from("<I", packed, 4)[0], 0, "gzip's time")
                    self.assert_tar_members_fixed(tar_members(gzip.decompress(packed)), when)

    def test_debian_packages(self):
        when = release_time()
        for arch in DEBIAN_ARCHS:
            deb = os.path.join(DIST, f"posl_{VERSION}_{arch}.deb")
            with self.subTest(arch):
                for name, mtime, uid, gid in ar_members(deb):
                    self.assertLessEqual(mtime, when, name)
                    self.assertEqual((uid, gid), (0, 0), name)
                self.assert_tar_members_fixed(tar_members(dpkg_deb("--ctrl-tarfile", deb)), when)
                data = tar_members(dpkg_deb("--fsys-tarfile", deb))
                self.assert_tar_members_fixed(data, when)
                # As dpkg-gencontrol counts, whatever the filesystem: each file's size in KiB,
                # rounded up, and one KiB for each folder, the control folder among them.
                size = sum(-(-m.size // 1024) if m.isreg() else 1 for m in data) + 1
                self.assertEqual(dpkg_deb("-f", deb, "Installed-Size").decode().strip(), str(size))

    def test_windows_archive(self):
        when = release_time()
        with zipfile.ZipFile(os.path.join(DIST, f"posl-{VERSION}-win32.zip")) as archive:
            infos = archive.infolist()
        self.assertEqual([i.filename for i in infos], sorted(i.filename for i in infos), "order")
        for info in infos:
            with self.subTest(info.filename):
                # The release's time in UTC, to the two seconds that a zip can tell.
                self.assertEqual(info.date_time, time.gmtime(when - when % 2)[:6])
                self.assertEqual(info.extra, b"", "no owner, no other time")
                wanted = 0o755 if info.filename.endswith(".exe") else 0o644
                self.assertEqual(info.external_attr >> 16, stat.S_IFREG | wanted)


class Release(unittest.TestCase):
    def test_holds_exactly_the_release_files_and_their_checksums(self):
        self.assertEqual(sorted(os.listdir(DIST)), sorted(names() + ["SHA256SUMS"]))
        with open(os.path.join(DIST, "SHA256SUMS")) as sums:
            listed = dict(reversed(line.split()) for line in sums)
        self.assertEqual(sorted(listed), sorted(names()))
        for name, digest in listed.items():
            with open(os.path.join(DIST, name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)
        done = subprocess.run(["sha256sum", "-c", "--strict", "SHA256SUMS"], cwd=DIST,
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_each_tarball_is_a_folder_of_the_program_for_its_machine(self):
        for target in STATIC:
            folder = f"posl-{VERSION}-{target.system}-{target.machine}"
            path = os.path.join(DIST, folder + ".tar.gz")
            with self.subTest(folder), tarfile.open(path) as tar:
                self.assertEqual(sorted(tar.getnames()), sorted(
                    [folder] + [f"{folder}/{name}"
                                for name in ("posl", "posl.1", "README.md", "LICENSE")]))
                program = tar.extractfile(f"{folder}/posl").read()
                self.assertTrue(tar.getmember(f"{folder}/posl").mode & 0o111)
                for name in ("README.md", "LICENSE"):
                    self.assertEqual(tar.extractfile(f"{folder}/{name}").read(),
                                     source_file(name))
                self.assertIn(f'"posl {VERSION}"'.encode(),
                              tar.extractfile(f"{folder}/posl.1").read())
                if target.macho_cpu is not None:
                    self.assertEqual(program[:4], b"\xcf\xfa\xed\xfe")  # 64-bit Mach-O
                    self.assertEqual(struct.unpack_from("<I", program, 4)[0], target.macho_cpu)
                else:
                    self.assertEqual(elf_facts(program),
                                     (target.elf_machine, target.wide, False, False),
                                     "machine, 64-bit, dynamic loader, symbol table")

    def test_each_debian_package_holds_the_program_for_its_architecture(self):
        for target in DEBIAN:
            arch = target.arch
            deb = os.path.join(DIST, f"posl_{VERSION}_{arch}.deb")
            with self.subTest(arch):
                fields = dpkg_deb("-f", deb).decode()
                for field in ("Package: posl", f"Version: {VERSION}", f"Architecture: {arch}",
                              "Section: math", "Priority: optional",
                              "Maintainer: The posl authors <posl@example.org>"):
                    self.assertIn(field + "\n", fields)
                depends = dpkg_deb("-f", deb, "Depends").decode().strip().split(", ")
                self.assertEqual(sorted(d.split()[0] for d in depends),
                                 ["libc6", "libgcc-s1", "libstdc++6"])
                files = [line.split()[-1] for line in dpkg_deb("-c", deb).decode().splitlines()]
                self.assertEqual(sorted(f for f in files if not f.endswith("/")), sorted(
                    ["./usr/bin/posl", "./usr/share/man/man1/posl.1.gz",
                     "./usr/share/doc/posl/copyright", "./usr/share/doc/posl/changelog.gz"]))
                contents = dpkg_deb("--fsys-tarfile", deb)
                with tarfile.open(fileobj=io.BytesIO(contents)) as tar:
                    program = tar.extractfile("./usr/bin/posl").read()
                    page = gzip.decompress(tar.extractfile("./usr/share/man/man1/posl.1.gz").read())
                    copyright_file = tar.extractfile("./usr/share/doc/posl/copyright").read()
                self.assertEqual(elf_facts(program), (target.elf_machine, target.wide, True, False),
                                 "machine, 64-bit, dynamic loader, symbol table")
                self.assertIn(f'"posl {VERSION}"'.encode(), page)
                self.assertTrue(copyright_file.startswith(
                    b"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
                    b"\n"))
                self.assertIn(b"Copyright: 2026 The posl authors\nLicense: Expat\n", copyright_file)

    def test_lintian_has_nothing_to_say_of_the_packages(self):
        for arch in DEBIAN_ARCHS:
            with self.subTest(arch):
                done = subprocess.run([LINTIAN, "--pedantic", "-I", "--display-experimental",
                                       os.path.join(DIST, f"posl_{VERSION}_{arch}.deb")],
                                      capture_output=True, text=True)
                self.assertEqual(done.stdout, "")
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_the_windows_archive_carries_the_licence(self):
        folder = f"posl-{VERSION}-win32"
        with zipfile.ZipFile(os.path.join(DIST, folder + ".zip")) as archive:
            self.assertEqual(sorted(archive.namelist()), sorted(
                f"{folder}/{name}" for name in ("posl.exe", "README.txt", "LICENSE.txt")))
            self.assertEqual(archive.read(f"{folder}/LICENSE.txt"),
                             source_file("LICENSE").replace(b"\n", b"\r\n"))


def unpack(dist, out):
    shutil.rmtree(out, ignore_errors=True)
    for name in sorted(os.listdir(dist)):
        path = os.path.join(dist, name)
        if name.endswith(".tar.gz"):
            with tarfile.open(path) as tar:
                tar.extractall(out)
        elif name.endswith(".deb"):
            arch = name[:-len(".deb")].rsplit("_", 1)[1]
            subprocess.run(["dpkg-deb", "-x", path, os.path.join(out, f"deb-{arch}")], check=True)


if __name__ == "__main__":
    if sys.argv[1] == "--unpack":
        unpack(sys.argv[2], sys.argv[3])
        sys.exit(0)
    DIST, VERSION, SOURCE, LINTIAN = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main()
