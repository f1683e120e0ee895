#!/usr/bin/env python3
"""The project's own facts that the tools read, each read here alone: its version, from the
project line of CMakeLists.txt, and the release's one time, SOURCE_DATE_EPOCH when it is set,
else the time of the last commit.

Usage: project.py version | epoch
"""
import os
import re
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"^project\(posl VERSION ([0-9.]+)", f.read(), re.M)[1]


def epoch():
    """The release's one time, in seconds since 1970."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    done = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"],
                          capture_output=True, text=True)
    if done.returncode != 0 or not done.stdout.strip():
        sys.exit("project: no SOURCE_DATE_EPOCH, and no git history to take the time from")
    return int(done.stdout)


if __name__ == "__main__":
    if sys.argv[1:] == ["version"]:
        print(version())
    elif sys.argv[1:] == ["epoch"]:
        print(epoch())
    else:
        sys.exit(__doc__)
