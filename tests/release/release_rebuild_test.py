#!/usr/bin/env python3
"""Checks that the release can be made again bit for bit: tools/release, run a second time on a
copy of the same source, in surroundings as unlike the first as a test can make them, gives the
same SHA256SUMS, and so the same files.

The second run differs in its path (longer, and on tmpfs where /dev/shm is one), umask, time zone,
locale, HOME and, as root, host name. It shares Zig's cache with the first, so that it does not
build Zig's C and C++ libraries again: what the cache holds must not change what is built.

Usage: release_rebuild_test.py DIST SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

DIST = SOURCE = ""


def scratch_root():
    """/dev/shm where it is a tmpfs of its own, so that the second run has another filesystem
    than a build on disk; else the temporary folder."""
    with open("/proc/mounts") as mounts:
        if any(line.split()[1:3] == ["/dev/shm", "tmpfs"] for line in mounts):
            return "/dev/shm"
    return tempfile.gettempdir()


def copy_source(into):
    """The files git knows of, as they are in the work tree."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], capture_output=True,
                            check=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        target = os.path.join(into, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, name), target)


def release_time():
    """The time that the first release took, as tools/pack.py tells it from the source."""
    return subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "pack.py"), "epoch"],
                          capture_output=True, check=True, text=True).stdout.strip()


def zig_cache():
    return os.environ.get("ZIG_GLOBAL_CACHE_DIR") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"), "zig")


class Rebuild(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="posl-rebuild-", dir=scratch_root())
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)

    def test_a_second_release_elsewhere_gives_the_same_files(self):
        source = os.path.join(self.scratch, "a", "source", "folder", "deeper", "than", "the",
                              "first")
        home = os.path.join(self.scratch, "home")
        os.makedirs(home)
        copy_source(source)
        # The copy has no history to date it: it is given the time that the first took from it.
        environment = dict(os.environ, HOME=home, ZIG_GLOBAL_CACHE_DIR=zig_cache(),
                           SOURCE_DATE_EPOCH=release_time(), TZ="XYZ-14", LC_ALL="C.UTF-8",
                           LANG="C.UTF-8")
        environment.pop("XDG_CACHE_HOME", None)
        command = [os.path.join(source, "tools", "release")]
        if os.geteuid() == 0:
            command = ["unshare", "--uts", "sh", "-c", 'hostname posl-rebuilder && exec "$0"',
                       *command]
        done = subprocess.run(command, cwd=home, env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, preexec_fn=lambda: os.umask(0o002))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(os.path.join(DIST, "SHA256SUMS")) as first, \
                open(os.path.join(source, "dist", "SHA256SUMS")) as second:
            self.assertEqual(second.read(), first.read(),
                             "the files that differ: compare them with diffoscope")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    DIST, SOURCE = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main()
