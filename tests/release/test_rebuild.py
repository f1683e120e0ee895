#!/usr/bin/env python3
"""Checks that the release can be made again bit for bit: tools/release, run a second time on a
clone of the same commit with the same work tree, in surroundings as unlike the first as a test
can make them, gives the same SHA256SUMS, and so the same files, the same bill of materials and
the same BUILDINFO (on the same system, whose facts it records, all of it).

The second run differs in its path (longer, with spaces, and on tmpfs where /dev/shm is one),
umask (0077), time zone, locale (French, whose translations dpkg has), HOME, the number of CPUs
it may use (half of those of the first, by taskset) and, as root, host name; and it signs its
sums with a key made for the test, whose signature then holds, and fails once one byte of
SHA256SUMS changes. And the macOS programs, which Zig's linker could make differ with the number
of CPUs, are linked again in the second release's build folders under one, two and all of them
and compared with the first release's.
The second run shares Zig's cache with the first, so that it does not build Zig's C and C++
libraries again: what the cache holds must not change what is built.

POSL_TEST names "dist_dir", the first release, and "source_dir", the source it was made from.
"""
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

import pytest

from project import version
from targets import STATIC, folder_of, name_of, release_file


def scratch_root():
    """/dev/shm where it is a tmpfs of its own, so that the second run has another filesystem
    than a build on disk; else the temporary folder."""
    with open("/proc/mounts") as mounts:
        if any(line.split()[1:3] == ["/dev/shm", "tmpfs"] for line in mounts):
            return "/dev/shm"
    return tempfile.gettempdir()


def copy_source(source, into):
    """A clone of the source's commit, with the files git knows of as they are in its work
    tree."""
    subprocess.run(["git", "clone", "--quiet", "--shared", source, into], check=True)
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True,
                            check=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        target = os.path.join(into, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(source, name), target)


def release_time(source):
    """The time that the first release took, as tools/pack.py tells it from the source."""
    return subprocess.run([sys.executable, os.path.join(source, "tools", "project.py"), "epoch"],
                          capture_output=True, check=True, text=True).stdout.strip()


def zig_cache():
    return os.environ.get("ZIG_GLOBAL_CACHE_DIR") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"), "zig")


def cpus():
    """The CPUs that this test may use, in order; it needs two, to run on fewer."""
    allowed = sorted(os.sched_getaffinity(0))
    assert len(allowed) >= 2, "this test needs two CPUs, to build under two numbers of them"
    return allowed


def on(cpus_to_use):
    """taskset's command that runs what follows on these CPUs."""
    return ["taskset", "-c", ",".join(map(str, cpus_to_use))]


@pytest.fixture(scope="module")
def scratch():
    made = tempfile.mkdtemp(prefix="posl-rebuild-", dir=scratch_root())
    yield made
    shutil.rmtree(made, ignore_errors=True)


def french(scratch):
    """The environment of a French locale, made for the test where the system has none."""
    made = subprocess.run(["localedef", "-i", "fr_FR", "-f", "UTF-8",
                           os.path.join(scratch, "fr_FR.UTF-8")], capture_output=True, text=True)
    assert os.path.isdir(os.path.join(scratch, "fr_FR.UTF-8", "LC_MESSAGES")), made.stderr
    return {"LOCPATH": scratch, "LANG": "fr_FR.UTF-8", "LC_ALL": "fr_FR.UTF-8"}


def throwaway_key(scratch):
    """A minisign key pair made for the test, without a password: (secret, public)."""
    secret, public = os.path.join(scratch, "test.key"), os.path.join(scratch, "test.pub")
    subprocess.run(["minisign", "-G", "-W", "-s", secret, "-p", public], check=True,
                   capture_output=True)
    return secret, public


def read(path):
    with open(path, "rb") as f:
        return f.read()


def commit_only(buildinfo):
    """BUILDINFO with its Commit field cut to the commit: a clone leaves out the untracked files
    that the first work tree may have."""
    return re.sub(rb"^(Commit: [0-9a-f]+).*$", rb"\1", buildinfo, flags=re.M)


@pytest.fixture(scope="module")
def second(setup, scratch):
    """The second release, made in SCRATCH: its source folder, the public half of the key that
    signed it, and how tools/release ended."""
    source = os.path.join(scratch, "a source folder", "with spaces", "deeper than the first")
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    copy_source(setup["source_dir"], source)
    secret, public = throwaway_key(scratch)
    environment = dict(os.environ, HOME=home, ZIG_GLOBAL_CACHE_DIR=zig_cache(),
                       SOURCE_DATE_EPOCH=release_time(setup["source_dir"]), TZ="XYZ-14",
                       POSL_MINISIGN_KEY=secret, **french(scratch))
    environment.pop("XDG_CACHE_HOME", None)
    allowed = cpus()
    command = on(allowed[:len(allowed) // 2]) + [os.path.join(source, "tools", "release")]
    if os.geteuid() == 0:
        command = ["unshare", "--uts", "sh", "-c", 'hostname posl-rebuilder && exec "$0" "$@"',
                   *command]
    done = subprocess.run(command, cwd=home, env=environment, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, preexec_fn=lambda: os.umask(0o077))
    return source, public, done


def test_a_second_release_elsewhere_gives_the_same_files(setup, second):
    source, public, done = second
    assert done.returncode == 0, done.stdout + done.stderr
    first, again = setup["dist_dir"], os.path.join(source, "dist")

    def both(kind):
        name = release_file(kind, version())
        return read(os.path.join(again, name)), read(os.path.join(first, name))
    sums, first_sums = both("sums")
    assert sums == first_sums, "the files that differ: compare them with diffoscope"
    assert both("sbom")[0] == both("sbom")[1], "the bill of materials"
    assert commit_only(both("buildinfo")[0]) == commit_only(both("buildinfo")[1]), "the record"
    sums = os.path.join(again, release_file("sums", version()))
    verify = ["minisign", "-V", "-q", "-p", public, "-m", sums]
    assert subprocess.run(verify, capture_output=True).returncode == 0, "the signature holds"
    with open(sums, "r+b") as f:
        f.seek(7)
        byte = f.read(1)
        f.seek(7)
        f.write(bytes([byte[0] ^ 1]))
    assert subprocess.run(verify, capture_output=True).returncode != 0, "a changed byte fails"


def test_the_macos_programs_are_the_same_linked_under_any_number_of_cpus(setup, second):
    """In the second release's build folders, which no other test reads."""
    source, _, done = second
    assert done.returncode == 0, "the second release: " + done.stdout + done.stderr
    allowed = cpus()
    for target in (t for t in STATIC if t.system == "macos"):
        build = os.path.join(source, "build-release", name_of(target))
        program = os.path.join(build, "posl")
        tarball = release_file("tarball", version(), name_of(target))
        with tarfile.open(os.path.join(setup["dist_dir"], tarball)) as tar:
            released = tar.extractfile(f"{folder_of(tarball)}/posl").read()
        for count in 1, 2, len(allowed):
            os.remove(program)
            done = subprocess.run(on(allowed[:count]) + ["cmake", "--build", build, "--target",
                                                         "posl"], capture_output=True, text=True)
            assert done.returncode == 0, done.stdout + done.stderr
            with open(program, "rb") as f:
                assert f.read() == released, f"{build}: linked under {count} CPUs"
