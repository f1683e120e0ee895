"""Checks a release that tools/release made: that it holds exactly its files, each of the kind
and for the machine it names, that the checksums hold, that every archive is made as a
reproducible one (root's members in sorted order, fixed modes, none dated after the release's
time), and that lintian finds nothing to say of the Debian packages. The programs themselves run
through the table of piped runs elsewhere, from what unpack_release.py lays out.

POSL_TEST names "dist_dir", the release; "version"; "source_dir", its source; "lintian_program";
and "cmake_program".
"""
import gzip
import hashlib
import io
import json
import os
import re
import stat
import struct
import subprocess
import sys
import tarfile
import time
import zipfile
from collections import namedtuple

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from targets import BASELINE, DEBIAN, STATIC, debian_of  # noqa: E402

Release = namedtuple("Release", "dist version source lintian")


@pytest.fixture(scope="module")
def release(setup):
    return Release(setup["dist_dir"], setup["version"], setup["source_dir"],
                   setup["lintian_program"])


@pytest.fixture(scope="module")
def when(release):
    """The one time of the release: SOURCE_DATE_EPOCH, else that of the source's last commit."""
    return int(subprocess.run([sys.executable, os.path.join(release.source, "tools", "pack.py"),
                               "epoch"], capture_output=True, check=True, text=True).stdout)


def names(version):
    return ([f"posl_{version}_{target.arch}.deb" for target in DEBIAN] +
            [f"posl-{version}-{target.system}-{target.machine}.tar.gz" for target in STATIC] +
            [f"posl-{version}-win32.zip"])


def source_file(release, name):
    with open(os.path.join(release.source, name), "rb") as f:
        return f.read()


def deb_of(release, target):
    return os.path.join(release.dist, f"posl_{release.version}_{target.arch}.deb")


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


def tarball_program(release, target):
    folder = f"posl-{release.version}-{target.system}-{target.machine}"
    with tarfile.open(os.path.join(release.dist, folder + ".tar.gz")) as tar:
        return tar.extractfile(f"{folder}/posl").read()


def deb_program(release, target):
    with tarfile.open(fileobj=io.BytesIO(dpkg_deb("--fsys-tarfile", deb_of(release, target)))) \
            as tar:
        return tar.extractfile("./usr/bin/posl").read()


def dpkg_deb(*args):
    return subprocess.run(["dpkg-deb", *args], capture_output=True, check=True).stdout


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
LINUX = [t for t in STATIC if t.system == "linux"]
by_machine = pytest.mark.parametrize("target", STATIC,
                                     ids=[f"{t.system}-{t.machine}" for t in STATIC])


def test_holds_exactly_the_release_files_and_their_checksums(release):
    assert sorted(os.listdir(release.dist)) == sorted(
        names(release.version) + ["SHA256SUMS", "BUILDINFO", f"posl-{release.version}.spdx.json"])
    with open(os.path.join(release.dist, "SHA256SUMS")) as sums:
        listed = dict(reversed(line.split()) for line in sums)
    assert sorted(listed) == sorted(names(release.version))
    for name, digest in listed.items():
        with open(os.path.join(release.dist, name), "rb") as f:
            assert hashlib.sha256(f.read()).hexdigest() == digest, name
    done = subprocess.run(["sha256sum", "-c", "--strict", "SHA256SUMS"], cwd=release.dist,
                          capture_output=True)
    assert done.returncode == 0, done.stdout + done.stderr


@by_machine
def test_each_tarball_is_a_folder_of_the_program_for_its_machine(release, target):
    folder = f"posl-{release.version}-{target.system}-{target.machine}"
    with tarfile.open(os.path.join(release.dist, folder + ".tar.gz")) as tar:
        assert sorted(tar.getnames()) == sorted([folder] + [f"{folder}/{name}" for name in (
            "posl", "posl.1", "README.md", "LICENSE", "LIBRARIES", "NOTICES")])
        program = tar.extractfile(f"{folder}/posl").read()
        assert tar.getmember(f"{folder}/posl").mode & 0o111
        for name in ("README.md", "LICENSE"):
            assert tar.extractfile(f"{folder}/{name}").read() == source_file(release, name)
        assert f'"posl {release.version}"'.encode() in tar.extractfile(f"{folder}/posl.1").read()
    if target.macho_cpu is not None:
        assert program[:4] == b"\xcf\xfa\xed\xfe"  # 64-bit Mach-O
        assert struct.unpack_from("<I", program, 4)[0] == target.macho_cpu
    else:
        # The machine, whether it is 64-bit, a dynamic loader, a symbol table.
        assert elf_facts(program) == (target.elf_machine, target.wide, False, False)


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
        ["./usr/bin/posl", "./usr/share/man/man1/posl.1.gz", "./usr/share/doc/posl/copyright",
         "./usr/share/doc/posl/changelog.gz"])
    with tarfile.open(fileobj=io.BytesIO(dpkg_deb("--fsys-tarfile", deb))) as tar:
        program = tar.extractfile("./usr/bin/posl").read()
        page = gzip.decompress(tar.extractfile("./usr/share/man/man1/posl.1.gz").read())
        copyright_file = tar.extractfile("./usr/share/doc/posl/copyright").read()
    # The machine, whether it is 64-bit, a dynamic loader, a symbol table.
    assert elf_facts(program) == (target.elf_machine, target.wide, True, False)
    assert f'"posl {release.version}"'.encode() in page
    assert copyright_file.startswith(
        b"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
    assert b"Copyright: 2026 The posl authors\nLicense: Expat\n" in copyright_file


@by_arch
def test_lintian_has_nothing_to_say_of_the_package(release, target):
    done = subprocess.run([release.lintian, "--pedantic", "-I", "--display-experimental",
                           deb_of(release, target)], capture_output=True, text=True)
    assert done.stdout == ""
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_windows_archive_carries_the_licence(release):
    folder = f"posl-{release.version}-win32"
    with zipfile.ZipFile(os.path.join(release.dist, folder + ".zip")) as archive:
        assert sorted(archive.namelist()) == sorted(f"{folder}/{name}" for name in (
            "posl.exe", "README.txt", "LICENSE.txt", "LIBRARIES.txt", "NOTICES.txt"))
        assert archive.read(f"{folder}/LICENSE.txt") == \
            source_file(release, "LICENSE").replace(b"\n", b"\r\n")


@by_machine
def test_each_tarball_is_reproducible(release, when, target):
    name = f"posl-{release.version}-{target.system}-{target.machine}.tar.gz"
    with open(os.path.join(release.dist, name), "rb") as f:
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
    with zipfile.ZipFile(os.path.join(release.dist, f"posl-{release.version}-win32.zip")) as zip_:
        infos = zip_.infolist()
    assert [i.filename for i in infos] == sorted(i.filename for i in infos), "order"
    for info in infos:
        # The release's time in UTC, to the two seconds that a zip can tell.
        assert info.date_time == time.gmtime(when - when % 2)[:6], info.filename
        assert info.extra == b"", "no owner, no other time"
        wanted = 0o755 if info.filename.endswith(".exe") else 0o644
        assert info.external_attr >> 16 == stat.S_IFREG | wanted, info.filename


# Each Linux program, from its package or its tarball, and the Debian architecture whose oldest
# processor it must run on.
linux_programs = pytest.mark.parametrize(
    "program, arch", [((deb_program, t), t.arch) for t in DEBIAN] +
    [((tarball_program, t), debian_of(t).arch) for t in LINUX],
    ids=[f"deb-{t.arch}" for t in DEBIAN] + [f"linux-{t.machine}" for t in LINUX])


@linux_programs
def test_each_linux_program_has_the_build_attributes_of_its_machines_oldest_processor(
        release, program, arch, tmp_path):
    read, target = program
    path = tmp_path / "posl"
    path.write_bytes(read(release, target))
    attributes = subprocess.run(["readelf", "-A", path], capture_output=True, check=True,
                                text=True).stdout
    tags = {line.split(":")[0].strip() for line in attributes.splitlines() if ":" in line}
    for wanted in BASELINE[arch].attributes:
        assert f"  {wanted}\n" in attributes
    assert tags.isdisjoint(BASELINE[arch].absent_attributes), attributes


# Only the static programs: Debian's armhf code is Thumb-2 with data between its instructions,
# which the disassembly of a stripped program cannot tell apart from them.
@pytest.mark.parametrize("target", LINUX, ids=[t.machine for t in LINUX])
def test_each_static_program_uses_no_instruction_beyond_its_machines_oldest_processor(
        release, target, tmp_path):
    path = tmp_path / "posl"
    path.write_bytes(tarball_program(release, target))
    arch = debian_of(target).arch
    baseline = BASELINE[arch]
    gnu_type = subprocess.run(["dpkg-architecture", "-a" + arch, "-qDEB_HOST_GNU_TYPE"],
                              capture_output=True, check=True, text=True).stdout.strip()
    code = subprocess.run([gnu_type + "-objdump", "-d", "--no-show-raw-insn", path],
                          capture_output=True, check=True, text=True).stdout.splitlines()
    assert len(code) > 1000, "objdump read no code"
    beyond = [line for line in code if re.search(baseline.forbidden, line) and
              not (baseline.allowed and re.search(baseline.allowed, line))]
    assert beyond == [], f"{len(beyond)} instructions beyond the baseline"


def manual_page_date(page):
    return page.decode().split("\n", 1)[0].split('"')[1]


def test_the_manual_pages_and_the_changelog_are_dated_with_the_release(release, when):
    day = time.strftime("%Y-%m-%d", time.gmtime(when))
    for target in STATIC:
        folder = f"posl-{release.version}-{target.system}-{target.machine}"
        with tarfile.open(os.path.join(release.dist, folder + ".tar.gz")) as tar:
            assert manual_page_date(tar.extractfile(f"{folder}/posl.1").read()) == day, folder
    stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(when))
    for target in DEBIAN:
        with tarfile.open(fileobj=io.BytesIO(dpkg_deb("--fsys-tarfile", deb_of(release, target)))) \
                as tar:
            page = gzip.decompress(tar.extractfile("./usr/share/man/man1/posl.1.gz").read())
            changelog = gzip.decompress(tar.extractfile("./usr/share/doc/posl/changelog.gz")
                                        .read()).decode()
        assert manual_page_date(page) == day, target.arch
        assert changelog.rstrip("\n").endswith(f">  {stamp}"), target.arch


@pytest.mark.parametrize("epoch, day, stamp", [
    (0, "1970-01-01", "Thu, 01 Jan 1970 00:00:00 +0000"),
    (1234567890, "2009-02-13", "Fri, 13 Feb 2009 23:31:30 +0000"),
], ids=["1970", "2009"])
def test_another_release_time_moves_the_dates(setup, release, epoch, day, stamp, tmp_path):
    done = subprocess.run([setup["cmake_program"], "-S", release.source, "-B", tmp_path,
                           "-DBUILD_TESTING=OFF", "-DPOSL_DEBIAN_PACKAGE=ON"],
                          env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)),
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    assert manual_page_date((tmp_path / "posl.1").read_bytes()) == day
    assert (tmp_path / "debian" / "changelog").read_text().rstrip("\n").endswith(f">  {stamp}")


# What each archive must say of the code of others in its program: in the short file, the
# libraries and their licences; in the notices, the texts that those licences ask to go along.
NOTICES = {
    "linux": (["musl 1.2.4: MIT, linked in", "libc++ ", "libunwind ", "compiler_rt (Zig's)"],
              ["Copyright \u00a9 2005-2020 Rich Felker, et al.",
               "The above copyright notice and this permission notice shall be",
               "Copyright (c) Zig contributors"]),
    "macos": (["libc++ ", "libc++abi ", "compiler_rt (Zig's)", "libSystem"],
              ["Copyright (c) Zig contributors"]),
    "win32": (["MinGW-w64 runtime ", "libstdc++ ", "libgcc "],
              ["2. Redistributions in binary form must reproduce the accompanying",
               "Files: mingw-w64-crt/gdtoa/*", "Copyright: 1997-2001 Lucent Technologies"]),
}


def archive_texts(release, kind, machine):
    """LIBRARIES and NOTICES of an archive, with LF line ends."""
    if kind == "win32":
        folder = f"posl-{release.version}-win32"
        with zipfile.ZipFile(os.path.join(release.dist, folder + ".zip")) as archive:
            return [archive.read(f"{folder}/{name}.txt").decode().replace("\r\n", "\n")
                    for name in ("LIBRARIES", "NOTICES")]
    folder = f"posl-{release.version}-{kind}-{machine}"
    with tarfile.open(os.path.join(release.dist, folder + ".tar.gz")) as tar:
        return [tar.extractfile(f"{folder}/{name}").read().decode()
                for name in ("LIBRARIES", "NOTICES")]


@pytest.mark.parametrize("kind, machine", [(t.system, t.machine) for t in STATIC] +
                         [("win32", "")], ids=[f"{t.system}-{t.machine}" for t in STATIC] +
                         ["win32"])
def test_each_archive_says_what_its_program_holds_of_others_with_their_notices(
        release, kind, machine):
    libraries, notices = archive_texts(release, kind, machine)
    listed, noticed = NOTICES[kind]
    for line in listed:
        assert f"\n- {line}" in libraries
    for line in noticed:
        assert line in notices
    assert ("musl" in libraries) == (kind == "linux")


def test_the_record_of_the_release_names_its_commit_and_time(release, when):
    with open(os.path.join(release.dist, "BUILDINFO")) as f:
        fields = dict(line.split(": ", 1) for line in f.read().splitlines()
                      if not line.startswith(" ") and ": " in line)
    commit = subprocess.run(["git", "-C", release.source, "rev-parse", "HEAD"],
                            capture_output=True, check=True, text=True).stdout.strip()
    assert fields["Commit"].split(",")[0] == commit
    assert fields["Source-Date-Epoch"].split()[0] == str(when)
    assert fields["Version"] == release.version
    for name in ("Build-System", "Build-Architecture", "Zig", "CMake", "Dpkg"):
        assert fields.get(name), name


def test_the_bill_of_materials_lists_each_file_and_what_its_program_holds(release, when):
    with open(os.path.join(release.dist, f"posl-{release.version}.spdx.json")) as f:
        sbom = json.load(f)
    with open(os.path.join(release.dist, "SHA256SUMS"), "rb") as f:
        sums = f.read()
    assert sbom["spdxVersion"] == "SPDX-2.3" and sbom["dataLicense"] == "CC0-1.0"
    assert sbom["creationInfo"]["created"] == time.strftime("%Y-%m-%dT%H:%M:%SZ",
                                                            time.gmtime(when))
    assert sbom["documentNamespace"].endswith(hashlib.sha256(sums).hexdigest())
    packages = {package["SPDXID"]: package for package in sbom["packages"]}
    assert len(packages) == len(sbom["packages"]), "each SPDXID once"
    files = {p["packageFileName"]: p["checksums"] for p in packages.values()
             if "packageFileName" in p}
    assert files == {name: [{"algorithm": "SHA256", "checksumValue": digest}] for digest, name
                     in (line.split() for line in sums.decode().splitlines())}
    links = {}
    for link in sbom["relationships"]:
        ends = {link["spdxElementId"], link["relatedSpdxElement"]}
        assert ends <= {*packages, "SPDXRef-DOCUMENT"}, link
        if link["relationshipType"] in ("STATIC_LINK", "DYNAMIC_LINK"):
            held = packages[link["relatedSpdxElement"]]
            links.setdefault(packages[link["spdxElementId"]]["name"], []).append(
                (link["relationshipType"], held["name"], held.get("versionInfo")))
    described = [link["relatedSpdxElement"] for link in sbom["relationships"]
                 if link["relationshipType"] == "DESCRIBES"]
    assert sorted(packages[d]["name"] for d in described) == sorted(files)
    for target in STATIC:
        held = links[f"posl-{release.version}-{target.system}-{target.machine}.tar.gz"]
        assert (("STATIC_LINK", "musl", "1.2.4") in held) == (target.system == "linux")
        assert ("STATIC_LINK", "compiler_rt (Zig's)", "0.11.0") in held
    assert "MinGW-w64 runtime" in [n for _, n, _ in links[f"posl-{release.version}-win32.zip"]]
    for target in DEBIAN:
        held = links[f"posl_{release.version}_{target.arch}.deb"]
        assert sorted(n for _, n, _ in held) == [f"{n}:{target.arch}" for n in
                                                 ("libc6", "libgcc-s1", "libstdc++6")]
    refs = {ref for package in packages.values()
            for ref in re.findall(r"LicenseRef-[\w.-]+", package["licenseDeclared"])}
    assert refs == {info["licenseId"] for info in sbom["hasExtractedLicensingInfos"]}


def code_directory_mismatches(program):
    """The pages of a Mach-O program whose hash in its code signature's CodeDirectory is not
    theirs, and whether that signature is ad hoc; as macOS checks the pages that it loads."""
    ncmds = struct.unpack_from("<I", program, 16)[0]
    at, signature = 32, None
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", program, at)
        if cmd == 0x1D:  # LC_CODE_SIGNATURE
            signature = struct.unpack_from("<II", program, at + 8)
        at += size
    assert signature, "no code signature"
    offset, _ = signature
    magic, _, count = struct.unpack_from(">III", program, offset)
    assert magic == 0xFADE0CC0, "not an embedded signature"
    for index in range(count):
        kind, blob = struct.unpack_from(">II", program, offset + 12 + 8 * index)
        if kind == 0:  # the CodeDirectory
            cd = offset + blob
    magic, _, _, flags, hash_offset, _, _, slots, limit, hash_size, hash_type, _, page_log = \
        struct.unpack_from(">IIIIIIIIIBBBB", program, cd)
    assert (magic, hash_type, hash_size) == (0xFADE0C02, 2, 32), "a SHA-256 CodeDirectory"
    page = 1 << page_log
    assert slots == -(-limit // page)
    wrong = [i for i in range(slots)
             if hashlib.sha256(program[i * page:min((i + 1) * page, limit)]).digest() !=
             program[cd + hash_offset + 32 * i:cd + hash_offset + 32 * (i + 1)]]
    return wrong, bool(flags & 0x2)


def test_the_arm64_macos_program_keeps_a_valid_ad_hoc_signature(release):
    arm64, = (t for t in STATIC if t.system == "macos" and t.machine == "arm64")
    assert code_directory_mismatches(tarball_program(release, arm64)) == ([], True)
