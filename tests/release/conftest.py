"""The fixtures of the tests of a release, from POSL_TEST: "dist_dir", the release,
"version", and "source_dir", the source it was made from.
"""
import os
import subprocess
import sys

import pytest

from release_files import Release


@pytest.fixture(scope="module")
def release(setup):
    return Release(setup["dist_dir"], setup["version"], setup["source_dir"])


@pytest.fixture(scope="module")
def when(release):
    """The one time of the release: SOURCE_DATE_EPOCH, else that of the source's last commit."""
    return int(subprocess.run([sys.executable, os.path.join(release.source, "tools", "project.py"),
                               "epoch"], capture_output=True, check=True, text=True).stdout)
