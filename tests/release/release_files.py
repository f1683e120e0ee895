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
from targets import DEBIAN, STATIC  # noqa: E402

# A release made by tools/release: its folder, its version and the source it was made from.
Release = namedtuple("Release", "dist version source")


def names(version):
    return ([f"posl_{version}_{target.arch}.deb" for target in DEBIAN] +
            [f"posl-{version}-{target.system}-{target.machine}.tar.gz" for target in STATIC] +
            [f"posl-{version}-win32.zip"])


def source_file(release, name):
    with open(os.path.join(release.source, name), "rb") as f:
        return f.read()


def deb_of(release, target):
    return os.path.join(release.dist, f"posl_{release.version}_{target.arch}.deb")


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
