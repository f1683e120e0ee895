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
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    unpack(*sys.argv[1:])
