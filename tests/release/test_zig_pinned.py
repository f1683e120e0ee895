"""Checks that Zig is installed only as the npm package whose content tools/packages records:
npm_install_checked, run with an npm of the test's own that fetches a tarball of known bytes,
installs it when its SHA-512 is the integrity asked for, and otherwise refuses it and installs
nothing; when npm cannot fetch it, says so in one line with npm's own reason; and a user who
cannot install it (not root, or without apt-get) is told of no install that skips the check.
And that what tools/packages records for Zig is such an integrity.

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


# What npm says when it cannot fetch a package, as npm 11 and npm 9 print it: the reason, then
# the fields and the stack of the error.
NPM_11_ERROR = """npm error code UNABLE_TO_GET_ISSUER_CERT_LOCALLY
npm error errno UNABLE_TO_GET_ISSUER_CERT_LOCALLY
npm error request to https://registry.npmjs.org/@example%2fzig failed, reason: \
unable to get local issuer certificate
npm error     at ClientRequest.<anonymous> (/usr/lib/node_modules/npm/index.js:130:14) {
npm error   code: 'UNABLE_TO_GET_ISSUER_CERT_LOCALLY',
npm error }
npm error A complete log of this run can be found in: /root/.npm/_logs/debug-0.log
"""
NPM_9_ERROR = """npm ERR! code E404
npm ERR! 404 Not Found - GET https://registry.npmjs.org/@example%2fzig - Not found
npm ERR! 404
npm ERR! A complete log of this run can be found in: /root/.npm/_logs/debug-0.log
"""


def failing_npm(said):
    return f"#!/bin/sh\ncat >&2 <<'EOF'\n{said}EOF\nexit 1\n"


def packages(setup, script, tmp_path, npm=FAKE_NPM, path=None):
    """Runs SCRIPT in bash with tools/packages sourced, npm being the test's own (NPM), first on
    the PATH, or alone on it when PATH is False."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir(exist_ok=True)
    (bin_dir / "npm").write_text(npm)
    (bin_dir / "npm").chmod(0o755)
    search = str(bin_dir) if path is False else f"{bin_dir}:{os.environ['PATH']}"
    return subprocess.run(["/bin/bash", "-c", f". tools/install.bash && {script}"],
                          cwd=setup["source_dir"], capture_output=True, text=True,
                          env=dict(os.environ, PATH=search, NPM_LOG=str(tmp_path / "npm.log")))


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


@pytest.mark.parametrize("said, reason", [
    (NPM_11_ERROR, "request to https://registry.npmjs.org/@example%2fzig failed, reason: unable "
                   "to get local issuer certificate (UNABLE_TO_GET_ISSUER_CERT_LOCALLY)"),
    (NPM_9_ERROR, "404 Not Found - GET https://registry.npmjs.org/@example%2fzig - Not found "
                  "(E404)"),
], ids=["npm-11-certificate", "npm-9-not-found"])
def test_a_failed_fetch_says_npms_reason_in_one_line(setup, tmp_path, said, reason):
    done = packages(setup, f"npm_install_checked @example/zig@1.0.0 {integrity(FETCHED)} "
                           f"{tmp_path / 'prefix'}", tmp_path, npm=failing_npm(said))
    assert (done.returncode, done.stderr) == (
        1, f"bash: npm could not fetch @example/zig@1.0.0: {reason}\n")
    assert not (tmp_path / "prefix").exists()


def test_a_user_who_cannot_install_is_shown_only_the_checked_install(setup, tmp_path):
    # Without apt-get, as for a user who is not root, the install is left to the user.
    done = packages(setup, "install_packages npm:@example/zig@1.0.0", tmp_path, path=False)
    assert done.returncode == 1
    hint = done.stderr.splitlines()
    assert hint[0] == "bash: missing: npm:@example/zig@1.0.0"
    assert "npm install" not in done.stderr
    assert hint[1].startswith(f"bash: and with: sudo bash -c 'cd {setup['source_dir']} && "
                              ". tools/install.bash && install_packages npm:@example/zig@1.0.0'")
