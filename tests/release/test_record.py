"""Checks what a release made by tools/release says of itself: the dates of its manual pages
and changelogs, which are the release's one time, and move with another; the libraries that
each archive's program holds and their notices; the record BUILDINFO; and the bill of
materials, against SHA256SUMS.

POSL_TEST names "dist_dir", the release; "version"; "source_dir", its source; and
"cmake_program".
"""
import gzip
import hashlib
import io
import json
import os
import re
import subprocess
import tarfile
import time
import zipfile

import pytest

from release_files import deb_of, dpkg_deb, named, tarball_of, zip_of
from targets import DEBIAN, STATIC, name_of, release_file
import sbom


def manual_page_date(page):
    """The date of a manual page, as its .TH line gives it."""
    heading = next(line for line in page.decode().splitlines() if line.startswith(".TH "))
    return heading.split('"')[1]


def test_the_manual_pages_and_the_changelog_are_dated_with_the_release(release, when):
    day = time.strftime("%Y-%m-%d", time.gmtime(when))
    for target in STATIC:
        path, folder = tarball_of(release, target)
        with tarfile.open(path) as tar:
            for page in ("posl.1", "ru/posl.1"):
                assert manual_page_date(tar.extractfile(f"{folder}/{page}").read()) == day, path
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
LLVM_AND_LEGACY = "Apache-2.0 WITH LLVM-exception AND (NCSA OR MIT), linked in"
LLVM_NOTICES = ["University of Illinois/NCSA\nOpen Source License",
                "---- LLVM Exceptions to the Apache 2.0 License ----"]
NOTICES = {
    "linux": ([f"libc++ 16.0.6: {LLVM_AND_LEGACY}", f"libunwind 16.0.6: {LLVM_AND_LEGACY}"],
              ["Copyright \u00a9 2005-2020 Rich Felker, et al.",
               "The above copyright notice and this permission notice shall be", *LLVM_NOTICES]),
    "macos": ([f"libc++abi 16.0.6: {LLVM_AND_LEGACY}", "compiler_rt (Zig's) 0.11.0: MIT, linked in",
               "libSystem"], ["Copyright (c) Zig contributors", *LLVM_NOTICES]),
    "win32": (["MinGW-w64 runtime ", "libstdc++ ", "libgcc "],
              ["2. Redistributions in binary form must reproduce the accompanying",
               "Files: mingw-w64-crt/gdtoa/*", "Copyright: 1997-2001 Lucent Technologies"]),
}
# musl's licence in each Linux program: the armv7 one links Android's memcpy.S.
MUSL = {"x86_64": "MIT", "aarch64": "MIT", "armv7": "MIT AND BSD-2-Clause", "i686": "MIT"}


def archive_texts(release, target):
    """LIBRARIES and NOTICES of an archive, the zip's when `target` is None, with LF line
    ends."""
    if target is None:
        path, folder = zip_of(release)
        with zipfile.ZipFile(path) as archive:
            return [archive.read(f"{folder}/{name}.txt").decode().replace("\r\n", "\n")
                    for name in ("LIBRARIES", "NOTICES")]
    path, folder = tarball_of(release, target)
    with tarfile.open(path) as tar:
        return [tar.extractfile(f"{folder}/{name}").read().decode()
                for name in ("LIBRARIES", "NOTICES")]


@pytest.mark.parametrize("target", [*STATIC, None], ids=[name_of(t) for t in STATIC] + ["win32"])
def test_each_archive_says_what_its_program_holds_of_others_with_their_notices(release, target):
    kind, machine = (target.system, target.machine) if target else ("win32", "")
    libraries, notices = archive_texts(release, target)
    listed, noticed = NOTICES[kind]
    for line in listed:
        assert f"\n- {line}" in libraries
    for line in noticed:
        assert line in notices
    if kind == "linux":
        assert f"\n- musl 1.2.4: {MUSL[machine]}, linked in\n" in libraries
    else:
        assert "musl" not in libraries


def zig_folder(release):
    said = subprocess.run(["bash", "-c", '. tools/install.bash && echo "${zig%/*}"'],
                          cwd=release.source, capture_output=True, check=True, text=True)
    return said.stdout.strip()


def sources_named_in(program, lib):
    """An oracle apart from tools/program_parts.py: the source files under Zig's lib folder that
    the unstripped program's strings name whole, as the names of its compile units are; each
    relative to that folder."""
    with open(program, "rb") as f:
        data = f.read()
    pattern = re.escape(lib.encode()) + rb"/([^\0]+\.(?:c|cpp|s|S))\0"
    return sorted({name.decode() for name in re.findall(pattern, data)})


def words(text):
    return " ".join(text.split())


@pytest.mark.parametrize("target", STATIC, ids=[name_of(t) for t in STATIC])
def test_the_notices_hold_what_each_linked_file_asks(release, target):
    """Each file of others linked into the program, as its unstripped copy names them: the
    notice of its tree, and its own notice where it carries one, are in NOTICES; and no tree is
    noticed that the program does not link."""
    zig = zig_folder(release)
    program = os.path.join(release.source, "build-release", name_of(target), "posl.unstripped")
    linked = sources_named_in(program, os.path.join(zig, "lib"))
    assert any(name.startswith("libcxx/") for name in linked), "the program's compile units"
    _, notices = archive_texts(release, target)
    trees = {"libc": "libc/musl/COPYRIGHT", "libcxx": "libcxx/LICENSE.TXT",
             "libcxxabi": "libcxxabi/LICENSE.TXT", "libunwind": "libunwind/LICENSE.TXT"}
    for tree, licence in trees.items():
        with open(os.path.join(zig, "lib", licence), encoding="utf-8") as f:
            text = f.read()
        assert (text in notices) == any(n.startswith(tree + "/") for n in linked), licence
    for name in linked:
        with open(os.path.join(zig, "lib", name), encoding="utf-8") as f:
            source = f.read()
        own = re.search(r"/\*.*?\*/", source, re.S)
        if name.startswith("libc/") and re.search(r"copyright", source, re.I):
            assert words(own.group(0)) in words(notices), name


def buildinfo_fields(text):
    """Each field of BUILDINFO: its first line's value, or its lines when it has several."""
    fields, name = {}, None
    for line in text.splitlines():
        if line.startswith(" ") and name:
            fields.setdefault(name, []).append(line.strip())
        elif ": " in line or line.endswith(":"):
            name, value = line.split(":", 1)
            if value.strip():
                fields[name] = value.strip()
    return fields


def test_the_record_of_the_release_names_its_source_time_files_and_packages(release, when):
    with open(named(release, "buildinfo")) as f:
        fields = buildinfo_fields(f.read())
    commit = subprocess.run(["git", "-C", release.source, "rev-parse", "HEAD"],
                            capture_output=True, check=True, text=True).stdout.strip()
    assert fields["Commit"].split(",")[0] == commit
    assert fields["Source-Repository"] == sbom.SOURCE_REPOSITORY
    with open(os.path.join(release.source, "README.md")) as f:
        assert f"The source is at {sbom.SOURCE_REPOSITORY}." in f.read()
    assert fields["Source-Date-Epoch"].split()[0] == str(when)
    assert fields["Version"] == release.version
    files = sorted(name for name in os.listdir(release.dist)
                   if name not in (release_file("buildinfo", release.version),
                                   release_file("signature", release.version)))
    listed = [line.split() for line in fields["Checksums-Sha256"]]
    assert [name for _, _, name in listed] == files
    for digest, size, name in listed:
        with open(os.path.join(release.dist, name), "rb") as f:
            data = f.read()
        assert (hashlib.sha256(data).hexdigest(), int(size)) == (digest, len(data)), name
    assert fields["Snapshots"][0].startswith("https://snapshot.debian.org/archive/debian")
    installed = {}
    for entry in fields["Installed-Build-Depends"]:
        package, version = re.fullmatch(r"(\S+:\S+) \(= (\S+)\),?", entry).groups()
        installed[package] = version
    # What makes the bytes, beyond tools/packages: the binutils, the C libraries and the
    # MinGW-w64 runtime that go into the programs, and the compressors of the archives.
    for package in ("binutils:amd64", "binutils-arm-linux-gnueabihf:amd64", "libc6-dev:amd64",
                    "libc6-dev-armhf-cross:all", "libc6:arm64", "mingw-w64-i686-dev:all",
                    "gzip:amd64", "xz-utils:amd64", "dpkg:amd64", "cmake:amd64"):
        assert package in installed, package
        said = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                              capture_output=True, check=True, text=True).stdout
        assert installed[package] == said, package


def test_the_record_is_the_same_in_another_locale(release, when, tmp_path):
    """Made again in French, with dpkg's messages translated, BUILDINFO is the same bytes."""
    made = subprocess.run(["localedef", "-i", "fr_FR", "-f", "UTF-8",
                           str(tmp_path / "fr_FR.UTF-8")], capture_output=True, text=True)
    assert (tmp_path / "fr_FR.UTF-8" / "LC_MESSAGES").is_dir(), made.stderr
    french = dict(os.environ, LOCPATH=str(tmp_path), LANG="fr_FR.UTF-8", LC_ALL="fr_FR.UTF-8",
                  SOURCE_DATE_EPOCH=str(when))
    translated = subprocess.run(["dpkg", "--version"], env=french, capture_output=True,
                                text=True).stdout
    assert "paquets" in translated, "dpkg speaks French here"
    again = subprocess.run([os.path.join(release.source, "tools", "buildinfo"), release.dist],
                           env=french, capture_output=True, check=True).stdout
    with open(named(release, "buildinfo"), "rb") as f:
        assert again == f.read()


def test_the_bill_of_materials_lists_each_file_and_what_its_program_holds(release, when):
    with open(named(release, "sbom")) as f:
        sbom_document = json.load(f)
    with open(named(release, "sums"), "rb") as f:
        sums = f.read()
    assert sbom_document["spdxVersion"] == "SPDX-2.3"
    assert sbom_document["dataLicense"] == "CC0-1.0"
    assert sbom_document["creationInfo"]["created"] == time.strftime("%Y-%m-%dT%H:%M:%SZ",
                                                                     time.gmtime(when))
    assert f"Tool: posl-release-{release.version}" in sbom_document["creationInfo"]["creators"]
    assert sbom_document["documentNamespace"] == (
        f"{sbom.NAMESPACE}posl-{release.version}-{hashlib.sha256(sums).hexdigest()}")
    packages = {package["SPDXID"]: package for package in sbom_document["packages"]}
    assert len(packages) == len(sbom_document["packages"]), "each SPDXID once"
    listed = {name: digest for digest, name in
              (line.split() for line in sums.decode().splitlines())}
    links, contained, licences = {}, {}, {}
    for link in sbom_document["relationships"]:
        one, kind, other = (link["spdxElementId"], link["relationshipType"],
                            link["relatedSpdxElement"])
        assert {one, other} <= {*packages, "SPDXRef-DOCUMENT"}, link
        if kind in ("STATIC_LINK", "DYNAMIC_LINK"):
            held = packages[other]
            links.setdefault(one, []).append((kind, held["name"], held.get("versionInfo")))
            licences[one, held["name"]] = held["licenseDeclared"]
        if kind == "CONTAINS" and packages[one].get("packageFileName") in listed:
            contained[packages[one]["packageFileName"]] = packages[other]
    described = [packages[link["relatedSpdxElement"]] for link in sbom_document["relationships"]
                 if link["relationshipType"] == "DESCRIBES"]
    assert {p["packageFileName"]: p["checksums"] for p in described} == {
        name: [{"algorithm": "SHA256", "checksumValue": digest}] for name, digest in listed.items()}
    commit = subprocess.run(["git", "-C", release.source, "rev-parse", "HEAD"],
                            capture_output=True, check=True, text=True).stdout.strip()
    source = packages["SPDXRef-Source-posl"]
    assert source["downloadLocation"] == f"git+{sbom.SOURCE_REPOSITORY}@{commit}"
    # Each archive contains its program, with the program's own checksum, which holds or uses
    # the libraries.
    assert sorted(contained) == sorted(listed)
    for target in STATIC:
        path, folder = tarball_of(release, target)
        program = contained[os.path.basename(path)]
        with tarfile.open(path) as tar:
            data = tar.extractfile(f"{folder}/posl").read()
        assert program["checksums"][0]["checksumValue"] == hashlib.sha256(data).hexdigest()
        held = links[program["SPDXID"]]
        assert (("STATIC_LINK", "musl", "1.2.4") in held) == (target.system == "linux")
        if target.system == "linux":
            assert licences[program["SPDXID"], "musl"] == MUSL[target.machine]
        assert ("STATIC_LINK", "libc++", "16.0.6") in held
    assert "MinGW-w64 runtime" in [
        n for _, n, _ in links[contained[release_file("zip", release.version)]["SPDXID"]]]
    for target in DEBIAN:
        held = links[contained[release_file("deb", release.version, target.arch)]["SPDXID"]]
        assert sorted(n for _, n, _ in held) == [f"{n}:{target.arch}" for n in
                                                 ("libc6", "libgcc-s1", "libstdc++6")]
        for _, name, version in held:
            # The version installed here, which the package was built against.
            said = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                                  capture_output=True, check=True, text=True).stdout
            assert version == said, name
    purls = [ref["referenceLocator"] for package in packages.values()
             for ref in package.get("externalRefs", []) if ref["referenceType"] == "purl"]
    assert "pkg:npm/%40ryoppippi/zig-linux-x64@0.11.0" in purls
    assert any(re.fullmatch(r"pkg:deb/debian/libc6@[^?]+\?arch=arm64&distro=\w+", p)
               for p in purls), purls
    refs = {ref for package in packages.values()
            for ref in re.findall(r"LicenseRef-[\w.-]+", package["licenseDeclared"])}
    assert refs == {info["licenseId"] for info in sbom_document["hasExtractedLicensingInfos"]}
