"""Checks that Zig is installed only as the npm package whose content tools/packages records:
npm_install_checked, run with an npm of the test's own that fetches a tarball of known bytes,
installs it when its SHA-512 is the integrity asked for, and otherwise refuses it and installs
nothing. And that what tools/packages records for Zig is such an integrity.

POSL_TEST names "source_dir".
"""
import base64
import hashlib
import os
import subprocess

import pytest

FETCHED = b"the bytes of the package"

# An npm that "fetches" FETCHED as the package's tarball, and notes what it is asked to install.
FAKE_NPM = f"""#!/bin/sh
case $1 in
  pack) printf '{FETCHED.decode()}' >package.tgz; echo package.tgz ;;
  install) echo "$@" >>"$NPM_LOG" ;;
  *) exit 2 ;;
esac
"""


def integrity(data):
    return "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode()


def packages(setup, script, tmp_path):
    """Runs SCRIPT in bash with tools/packages sourced, npm being the test's own."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir(exist_ok=True)
    (bin_dir / "npm").write_text(FAKE_NPM)
    (bin_dir / "npm").chmod(0o755)
    return subprocess.run(["bash", "-c", f". tools/packages && {script}"],
                          cwd=setup["source_dir"], capture_output=True, text=True,
                          env=dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}",
                                   NPM_LOG=str(tmp_path / "npm.log")))


@pytest.mark.parametrize("content, installed", [(FETCHED, True), (b"other bytes", False)],
                         ids=["its-content", "another-content"])
def test_the_install_takes_the_package_only_with_the_content_asked_for(setup, tmp_path,
                                                                       content, installed):
    prefix = tmp_path / "prefix"
    done = packages(setup, f"npm_install_checked @example/zig@1.0.0 {integrity(content)} "
                           f"{prefix}", tmp_path)
    log = tmp_path / "npm.log"
    if installed:
        assert (done.returncode, done.stderr) == (0, "")
        words = log.read_text().split()
        assert words[:3] == ["install", "--prefix", str(prefix)]
        assert words[-1].endswith("/package.tgz") and not os.path.exists(words[-1])
    else:
        assert done.returncode == 1
        assert done.stderr == (f"bash: refused @example/zig@1.0.0: its integrity is "
                               f"{integrity(FETCHED)}, not {integrity(content)}\n")
        assert not log.exists()


def test_zig_is_recorded_with_a_sha512_of_its_content(setup, tmp_path):
    done = packages(setup, 'echo "$zig_integrity"', tmp_path)
    recorded = done.stdout.strip()
    assert recorded.startswith("sha512-")
    assert len(base64.b64decode(recorded[len("sha512-"):], validate=True)) == 64
