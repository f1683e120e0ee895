"""What the tests of a release share: the files a release holds, and how to take its programs
out of them. The fixtures `release` and `when` are in conftest.py.
"""
import io
import os
import subprocess
import sys
import tarfile
from collections import namedtuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from targets import folder_of, name_of, packages, release_file  # noqa: E402

# A release made by tools/release: its folder, its version and the source it was made from.
Release = namedtuple("Release", "dist version source")


def names(version):
    """The packages and archives of the release, as its sums list them."""
    return [name for name, _, _ in packages(version)]


def named(release, kind, target=""):
    """The path in the release of its file of `kind` (tools/targets.py's)."""
    return os.path.join(release.dist, release_file(kind, release.version, target))


def tarball_of(release, target):
    """The path of the tarball of a static or macOS program, and the folder at its top."""
    path = named(release, "tarball", name_of(target))
    return path, folder_of(os.path.basename(path))


def zip_of(release):
    path = named(release, "zip")
    return path, folder_of(os.path.basename(path))


def source_file(release, name):
    with open(os.path.join(release.source, name), "rb") as f:
        return f.read()


def deb_of(release, target):
    return named(release, "deb", target.arch)


def tarball_program(release, target):
    path, folder = tarball_of(release, target)
    with tarfile.open(path) as tar:
        return tar.extractfile(f"{folder}/posl").read()


def deb_program(release, target):
    with tarfile.open(fileobj=io.BytesIO(dpkg_deb("--fsys-tarfile", deb_of(release, target)))) \
            as tar:
        return tar.extractfile("./usr/bin/posl").read()


def dpkg_deb(*args):
    return subprocess.run(["dpkg-deb", *args], capture_output=True, check=True).stdout
