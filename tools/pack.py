#!/usr/bin/env python3
"""Packs a folder into a release file that anyone can make again bit for bit from the same source.

Every member has the same owner (root), a fixed mode (0755 for folders and programs, 0644 for
the rest), a fixed place in a sorted order, and one time, that of the release (tools/project.py):
SOURCE_DATE_EPOCH when it is set, else the time of the source's last commit. Nothing of the
builder's path, user, umask, time zone or locale reaches the file.

Usage: pack.py tar FOLDER OUT.tar.gz    (a folder named like the tarball, at its top)
       pack.py zip FOLDER OUT.zip       (the same, for Windows)
       pack.py deb ROOT OUT.deb DEBIAN STRIP ARCH
(deb: ROOT holds the package's files, DEBIAN is a folder named debian with its control and
changelog, as Debian's tools read them, STRIP is the strip command of the machine built for, and
ARCH Debian's name for that machine)
"""
import gzip
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import time
import zipfile

from project import epoch


def mode_of(path):
    """0755 for a folder or a program, 0644 for any other file."""
    if os.path.isdir(path) or os.stat(path).st_mode & stat.S_IXUSR:
        return 0o755
    return 0o644


def members(folder):
    """FOLDER and everything in it, as (path, name in the archive), in sorted order; each name
    starts with FOLDER's own."""
    top = os.path.basename(os.path.normpath(folder))
    found = [(folder, top)]
    for here, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(here, name)
            found.append((path, top + "/" + os.path.relpath(path, folder)))
    return sorted(found, key=lambda member: member[1].split("/"))


def normalise(root, when):
    """Gives ROOT and all in it their fixed mode and the release's time."""
    for path, _ in members(root):
        os.chmod(path, mode_of(path))
        os.utime(path, (when, when))


def pack_tar(folder, out, when):
    with open(out, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9,
                          mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for path, name in members(folder):
            info = tar.gettarinfo(path, name)
            info.mode, info.mtime = mode_of(path), when
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if info.isreg():
                with open(path, "rb") as content:
                    tar.addfile(info, content)
            else:
                tar.addfile(info)


def pack_zip(folder, out, when):
    # Windows reads a zip's times as local ones: the release's time is written as it is in UTC.
    stamp = time.gmtime(max(when, 315532800))[:6]  # a zip cannot tell a time before 1980
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for path, name in members(folder):
            if os.path.isdir(path):
                continue
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so that the mode below counts
            info.external_attr = (stat.S_IFREG | mode_of(path)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as content:
                archive.writestr(info, content.read())


def pack_deb(staged, out, debian, strip, arch, when):
    """The package made as Debian's own tools make one, from a copy of STAGED in debian/posl:
    programs stripped as dh_strip does, Depends from dpkg-shlibdeps, the control file and
    Installed-Size from dpkg-gencontrol, md5sums as dh_md5sums writes it, the archive from
    dpkg-deb, all files root's."""
    def run(*command):
        subprocess.run(command, cwd=os.path.dirname(os.path.abspath(debian)), check=True,
                       env=dict(os.environ, DEB_HOST_ARCH=arch))
    root = os.path.join(debian, "posl")
    shutil.rmtree(root, ignore_errors=True)
    shutil.copytree(staged, root, symlinks=True)
    os.makedirs(os.path.join(root, "DEBIAN"))
    programs = sorted(path for path, _ in members(root)
                      if os.path.isfile(path) and mode_of(path) == 0o755)
    for program in programs:
        run(strip, "--remove-section=.comment", "--remove-section=.note", program)
    substvars = os.path.join(debian, "substvars")
    run("dpkg-shlibdeps", "-T" + substvars, *programs)
    run("dpkg-gencontrol", "-P" + root, "-T" + substvars, "-c" + os.path.join(debian, "control"),
        "-l" + os.path.join(debian, "changelog"), "-f" + os.path.join(debian, "files"))
    with open(os.path.join(root, "DEBIAN", "md5sums"), "w") as sums:
        for path, name in members(root):
            if os.path.isfile(path) and "/DEBIAN/" not in name:
                with open(path, "rb") as content:
                    digest = hashlib.md5(content.read()).hexdigest()
                sums.write(f"{digest}  {name.split('/', 1)[1]}\n")
    normalise(root, when)
    run("dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, os.path.abspath(out))


if __name__ == "__main__":
    kinds = {"tar": (pack_tar, 2), "zip": (pack_zip, 2), "deb": (pack_deb, 5)}
    if len(sys.argv) > 1 and sys.argv[1] in kinds and len(sys.argv) == kinds[sys.argv[1]][1] + 2:
        when = epoch()
        os.environ["SOURCE_DATE_EPOCH"] = str(when)
        pack, _ = kinds[sys.argv[1]]
        pack(*sys.argv[2:], when)
    else:
        sys.exit(__doc__)
