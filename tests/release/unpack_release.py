#!/usr/bin/env python3
"""Lays a release out as the tests of its programs run them: each tarball into OUT, and each
package's files into OUT/deb-ARCH, OUT made anew.

Usage: unpack_release.py DIST OUT
"""
import os
import shutil
import subprocess
import sys
import tarfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from project import version  # noqa: E402
from targets import packages  # noqa: E402


def unpack(dist, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    for name, kind, target in packages(version()):
        path = os.path.join(dist, name)
        if kind == "tarball":
            with tarfile.open(path) as tar:
                tar.extractall(out)
        elif kind == "deb":
            subprocess.run(["dpkg-deb", "-x", path, os.path.join(out, f"deb-{target.arch}")],
                           check=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    unpack(*sys.argv[1:])
