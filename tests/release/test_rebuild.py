#!/usr/bin/env python3
"""Checks that the release can be made again bit for bit: tools/release, run a second time on a
copy of the same source, in surroundings as unlike the first as a test can make them, gives the
same SHA256SUMS, and so the same files.

The second run differs in its path (longer, and on tmpfs where /dev/shm is one), umask, time zone,
locale, HOME and, as root, host name. It shares Zig's cache with the first, so that it does not
build Zig's C and C++ libraries again: what the cache holds must not change what is built.

POSL_TEST names "dist_dir", the first release, and "source_dir", the source it was made from.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import pytest


def scratch_root():
    """/dev/shm where it is a tmpfs of its own, so that the second run has another filesystem
    than a build on disk; else the temporary folder."""
    with open("/proc/mounts") as mounts:
        if any(line.split()[1:3] == ["/dev/shm", "tmpfs"] for line in mounts):
            return "/dev/shm"
    return tempfile.gettempdir()


def copy_source(source, into):
    """The files git knows of, as they are in the work tree."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True,
                            check=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        target = os.path.join(into, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(source, name), target)


def release_time(source):
    """The time that the first release took, as tools/pack.py tells it from the source."""
    return subprocess.run([sys.executable, os.path.join(source, "tools", "pack.py"), "epoch"],
                          capture_output=True, check=True, text=True).stdout.strip()


def zig_cache():
    return os.environ.get("ZIG_GLOBAL_CACHE_DIR") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"), "zig")


@pytest.fixture
def scratch():
    made = tempfile.mkdtemp(prefix="posl-rebuild-", dir=scratch_root())
    yield made
    shutil.rmtree(made, ignore_errors=True)


def test_a_second_release_elsewhere_gives_the_same_files(setup, scratch):
    source = os.path.join(scratch, "a", "source", "folder", "deeper", "than", "the", "first")
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    copy_source(setup["source_dir"], source)
    # The copy has no history to date it: it is given the time that the first took from it.
    environment = dict(os.environ, HOME=home, ZIG_GLOBAL_CACHE_DIR=zig_cache(),
                       SOURCE_DATE_EPOCH=release_time(setup["source_dir"]), TZ="XYZ-14",
                       LC_ALL="C.UTF-8", LANG="C.UTF-8")
    environment.pop("XDG_CACHE_HOME", None)
    command = [os.path.join(source, "tools", "release")]
    if os.geteuid() == 0:
        command = ["unshare", "--uts", "sh", "-c", 'hostname posl-rebuilder && exec "$0"',
                   *command]
    done = subprocess.run(command, cwd=home, env=environment, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, preexec_fn=lambda: os.umask(0o002))
    assert done.returncode == 0, done.stdout + done.stderr
    with open(os.path.join(setup["dist_dir"], "SHA256SUMS")) as first, \
            open(os.path.join(source, "dist", "SHA256SUMS")) as second:
        assert second.read() == first.read(), "the files that differ: compare them with diffoscope"
