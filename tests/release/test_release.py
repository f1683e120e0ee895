"""Checks a release that tools/release made: that it holds exactly its files, each of the kind
and for the machine it names, that the checksums hold, that every archive is made as a
reproducible one (root's members in sorted order, fixed modes, none dated after the release's
time), and that lintian finds nothing to say of the Debian packages. The programs themselves run
through the table of piped runs elsewhere, from what unpack_release.py lays out.

POSL_TEST names "dist_dir", the release; "version"; "source_dir", its source; and
"lintian_program".
"""
import gzip
import hashlib
import io
import os
import re
import stat
import struct
import subprocess
import tarfile
import time
import zipfile

import pytest

from release_files import deb_of, dpkg_deb, named, names, source_file, tarball_of, zip_of
from targets import DEBIAN, MACHINES, STATIC, TARBALL, ZIP, name_of, release_file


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


def assert_tar_members_fixed(members, when):
    """What two builds of the same source could otherwise differ in: owners, modes, order and
    times of an archive's members."""
    names = [member.name for member in members]
    assert names == sorted(names, key=lambda name: name.split("/")), "order"
    for member in members:
        assert (member.uid, member.gid) == (0, 0), member.name
        assert member.uname in ("root", "") and member.gname in ("root", ""), member.name
        wanted = 0o755 if member.isdir() or member.mode & 0o100 else 0o644
        assert member.mode == wanted, f"{member.name}: {oct(member.mode)}"
        assert member.mtime <= when, member.name


by_arch = pytest.mark.parametrize("target", DEBIAN, ids=[target.arch for target in DEBIAN])
by_machine = pytest.mark.parametrize("target", STATIC, ids=[name_of(t) for t in STATIC])


def test_holds_exactly_the_release_files_and_their_checksums(release):
    # The signature, when the release was made with a key (tests/release/test_signed.py).
    described = [release_file(kind, release.version) for kind in ("sums", "buildinfo", "sbom")]
    signature = release_file("signature", release.version)
    signed = [signature] if os.path.exists(os.path.join(release.dist, signature)) else []
    assert sorted(os.listdir(release.dist)) == sorted(names(release.version) + described + signed)
    with open(named(release, "sums")) as sums:
        listed = dict(reversed(line.split()) for line in sums)
    assert sorted(listed) == sorted(names(release.version))
    for name, digest in listed.items():
        with open(os.path.join(release.dist, name), "rb") as f:
            assert hashlib.sha256(f.read()).hexdigest() == digest, name
    done = subprocess.run(["sha256sum", "-c", "--strict", described[0]], cwd=release.dist,
                          capture_output=True)
    assert done.returncode == 0, done.stdout + done.stderr


@by_machine
def test_each_tarball_is_a_folder_of_the_program_for_its_machine(release, target):
    path, folder = tarball_of(release, target)
    with tarfile.open(path) as tar:
        files = {f"{folder}/{name}" for name, _ in TARBALL}
        assert sorted(tar.getnames()) == sorted(files | {os.path.dirname(f) for f in files})
        program = tar.extractfile(f"{folder}/posl").read()
        assert tar.getmember(f"{folder}/posl").mode & 0o111
        for name in (name for name, source in TARBALL if source == "source"):
            assert tar.extractfile(f"{folder}/{name}").read() == source_file(release, name)
        for page in ("posl.1", "ru/posl.1"):
            page = tar.extractfile(f"{folder}/{page}").read()
            assert f'"posl {release.version}"'.encode() in page
    if target.macho_cpu is not None:
        assert program[:4] == b"\xcf\xfa\xed\xfe"  # 64-bit Mach-O
        assert struct.unpack_from("<I", program, 4)[0] == target.macho_cpu
    else:
        # The machine, whether it is 64-bit, a dynamic loader, a symbol table.
        machine = MACHINES[target.linux_machine]
        assert elf_facts(program) == (machine.elf, machine.wide, False, False)


@by_arch
def test_each_debian_package_holds_the_program_for_its_architecture(release, target):
    deb = deb_of(release, target)
    fields = dpkg_deb("-f", deb).decode()
    for field in ("Package: posl", f"Version: {release.version}", f"Architecture: {target.arch}",
                  "Section: math", "Priority: optional",
                  "Maintainer: The posl authors <posl@example.org>"):
        assert field + "\n" in fields
    depends = dpkg_deb("-f", deb, "Depends").decode().strip().split(", ")
    assert sorted(d.split()[0] for d in depends) == ["libc6", "libgcc-s1", "libstdc++6"]
    files = [line.split()[-1] for line in dpkg_deb("-c", deb).decode().splitlines()]
    assert sorted(f for f in files if not f.endswith("/")) == sorted(
        ["./usr/bin/posl", "./usr/share/man/man1/posl.1.gz", "./usr/share/man/ru/man1/posl.1.gz",
         "./usr/share/doc/posl/copyright", "./usr/share/doc/posl/changelog.gz"])
    with tarfile.open(fileobj=io.BytesIO(dpkg_deb("--fsys-tarfile", deb))) as tar:
        program = tar.extractfile("./usr/bin/posl").read()
        page = gzip.decompress(tar.extractfile("./usr/share/man/man1/posl.1.gz").read())
        copyright_file = tar.extractfile("./usr/share/doc/posl/copyright").read()
    # The machine, whether it is 64-bit, a dynamic loader, a symbol table.
    machine = MACHINES[target.machine]
    assert elf_facts(program) == (machine.elf, machine.wide, True, False)
    assert f'"posl {release.version}"'.encode() in page
    assert copyright_file.startswith(
        b"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
    assert b"Copyright: 2026 The posl authors\nLicense: Expat\n" in copyright_file


@by_arch
def test_lintian_has_nothing_to_say_of_the_package(setup, release, target):
    done = subprocess.run([setup["lintian_program"], "--pedantic", "-I", "--display-experimental",
                           deb_of(release, target)], capture_output=True, text=True)
    assert done.stdout == ""
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_windows_archive_carries_the_licence(release):
    path, folder = zip_of(release)
    with zipfile.ZipFile(path) as archive:
        assert sorted(archive.namelist()) == sorted(f"{folder}/{name}" for name in ZIP)
        assert archive.read(f"{folder}/LICENSE.txt") == \
            source_file(release, "LICENSE").replace(b"\n", b"\r\n")


def test_the_windows_guide_lists_what_the_zip_holds_and_its_texts_fit_80_columns(release):
    """As Notepad shows them: README.txt's list of the zip's files is the zip's, and no line of
    a text is wider than 80 columns."""
    path, folder = zip_of(release)
    with zipfile.ZipFile(path) as archive:
        held = sorted(name.split("/", 1)[1] for name in archive.namelist())
        texts = {name: archive.read(f"{folder}/{name}").decode("utf-8-sig")
                 for name in held if name.endswith(".txt")}
    section = texts["README.txt"].split("What is in this zip\r\n", 1)[1].split("\r\n\r\n\r\n")[0]
    listed = re.findall(r"^(\S+\.\w+) ", section, re.M)
    assert sorted(listed) == held
    for name, text in texts.items():
        assert "\n" not in text.replace("\r\n", ""), f"{name}: CRLF line ends"
        wide = [line for line in text.split("\r\n") if len(line) > 80]
        assert wide == [], name


@by_machine
def test_each_tarball_is_reproducible(release, when, target):
    path, _ = tarball_of(release, target)
    with open(path, "rb") as f:
        packed = f.read()
    assert struct.unpack_from("<I", packed, 4)[0] == 0, "gzip's time"
    assert_tar_members_fixed(tar_members(gzip.decompress(packed)), when)


@by_arch
def test_each_debian_package_is_reproducible(release, when, target):
    deb = deb_of(release, target)
    for name, mtime, uid, gid in ar_members(deb):
        assert mtime <= when, name
        assert (uid, gid) == (0, 0), name
    assert_tar_members_fixed(tar_members(dpkg_deb("--ctrl-tarfile", deb)), when)
    data = tar_members(dpkg_deb("--fsys-tarfile", deb))
    assert_tar_members_fixed(data, when)
    # As dpkg-gencontrol counts, whatever the filesystem: each file's size in KiB, rounded up,
    # and one KiB for each folder, the control folder among them.
    size = sum(-(-m.size // 1024) if m.isreg() else 1 for m in data) + 1
    assert dpkg_deb("-f", deb, "Installed-Size").decode().strip() == str(size)


def test_the_windows_archive_is_reproducible(release, when):
    with zipfile.ZipFile(zip_of(release)[0]) as zip_:
        infos = zip_.infolist()
    assert [i.filename for i in infos] == sorted(i.filename for i in infos), "order"
    for info in infos:
        # The release's time in UTC, to the two seconds that a zip can tell.
        assert info.date_time == time.gmtime(when - when % 2)[:6], info.filename
        assert info.extra == b"", "no owner, no other time"
        wanted = 0o755 if info.filename.endswith(".exe") else 0o644
        assert info.external_attr >> 16 == stat.S_IFREG | wanted, info.filename
