"""Checks the signature of a release's sums: tools/sign, with a key made for the test, writes
SHA256SUMS.minisig and changes no other file; `minisign -V` with the public key then accepts
SHA256SUMS, and refuses it once one byte of it changes, or under another key; and the same key
over the same sums gives the same signature, whose trusted comment names the release.

POSL_TEST names "dist_dir", a release; "version"; and "source_dir", its source.
"""
import os
import shutil
import subprocess

import pytest

from targets import release_file

SUMS = release_file("sums", "")
SIGNATURE = release_file("signature", "")


def key_pair(folder, name):
    secret, public = folder / f"{name}.key", folder / f"{name}.pub"
    subprocess.run(["minisign", "-G", "-W", "-s", secret, "-p", public], check=True,
                   capture_output=True)
    return secret, public


@pytest.fixture
def signed(setup, tmp_path):
    """A copy of the release, its sums signed with a throwaway key; and that key's public half."""
    dist = tmp_path / "dist"
    shutil.copytree(setup["dist_dir"], dist)
    (dist / SIGNATURE).unlink(missing_ok=True)
    before = {path.name: path.read_bytes() for path in dist.iterdir()}
    secret, public = key_pair(tmp_path, "throwaway")
    done = subprocess.run([os.path.join(setup["source_dir"], "tools", "sign"), dist, secret],
                          capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stdout + done.stderr
    return dist, before, secret, public


def verify(dist, public):
    return subprocess.run(["minisign", "-V", "-p", public, "-m", dist / SUMS],
                          capture_output=True, text=True)


def test_signing_adds_the_signature_and_changes_nothing_else(signed, setup):
    dist, before, secret, public = signed
    after = {path.name: path.read_bytes() for path in dist.iterdir()}
    signature = after.pop(SIGNATURE)
    assert after == before
    done = verify(dist, public)
    assert done.returncode == 0, done.stdout + done.stderr
    assert f"Trusted comment: posl {setup['version']}: {SUMS}\n" in done.stdout
    (dist / SIGNATURE).unlink()
    subprocess.run([os.path.join(setup["source_dir"], "tools", "sign"), dist, secret],
                   check=True, capture_output=True, stdin=subprocess.DEVNULL)
    assert (dist / SIGNATURE).read_bytes() == signature, "the same each time"


@pytest.mark.parametrize("at", [0, 64, -2], ids=["first-byte", "a-middle-byte", "last-line"])
def test_a_changed_byte_of_the_sums_fails_the_check(signed, at):
    dist, _, _, public = signed
    sums = bytearray((dist / SUMS).read_bytes())
    sums[at] ^= 1
    (dist / SUMS).write_bytes(bytes(sums))
    assert verify(dist, public).returncode != 0


def test_another_key_fails_the_check(signed, tmp_path):
    dist = signed[0]
    _, other = key_pair(tmp_path, "other")
    assert verify(dist, other).returncode != 0
