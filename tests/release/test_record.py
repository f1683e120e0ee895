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

from release_files import deb_of, dpkg_deb
from targets import DEBIAN, STATIC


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
