#!/usr/bin/env python3
"""Writes the release's software bill of materials: one SPDX 2.3 JSON document that lists each
file of SHA256SUMS with its checksum, and the libraries that each one's program holds (linked
in) or uses from the system, with their versions and licences (tools/linked.py; for a Debian
package, what its Depends names).

The document is made again bit for bit from the same release: its time is SOURCE_DATE_EPOCH
(tools/pack.py), and its namespace is named after the checksum of SHA256SUMS.

Usage: sbom.py DIST ZIG OUT.spdx.json
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import time

import linked
from pack import epoch

NAMESPACE = "https://posl.example.org/spdx/"


def spdx_id(text):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.]+", "-", text.replace("+", "p")).strip("-")


def kind_of(name):
    """The kind of program in a release file (linux, macos, win32) or None for a package."""
    for kind in linked.LIBRARIES:
        if f"-{kind}" in name:
            return kind
    return None


def deb_libraries(dist, name):
    """The libraries that a Debian package's program uses, from its Depends: packages of its
    architecture."""
    fields = subprocess.run(["dpkg-deb", "-f", os.path.join(dist, name), "Architecture",
                             "Depends"], capture_output=True, check=True, text=True).stdout
    arch, depends = (line.split(": ", 1)[1] for line in fields.splitlines())
    found = []
    for entry in depends.split(", "):
        package, _, version = entry.partition(" ")
        found.append(linked.Library(f"{package}:{arch}", version.strip("()") or None,
                                    linked.DEBIAN_SYSTEM[package], False, None))
    return found


def library_package(library, zig):
    version = linked.value(library.version, zig) if library.version else None
    package = {"SPDXID": spdx_id(f"Library-{library.name}-{version or 'system'}"),
               "name": library.name, "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
               "licenseConcluded": library.licence, "licenseDeclared": library.licence,
               "copyrightText": "NOASSERTION"}
    if version:
        package["versionInfo"] = version
    return package


def document(dist, zig):
    with open(os.path.join(dist, "SHA256SUMS"), "rb") as f:
        sums = f.read()
    files = [line.split(None, 1) for line in sums.decode().splitlines()]
    version = re.match(r"posl_([^_]+)_", next(n for _, n in files if n.endswith(".deb")))[1]
    packages, relationships, libraries = [], [], {}
    for digest, name in files:
        package = {"SPDXID": spdx_id("File-" + name), "name": name, "versionInfo": version,
                   "packageFileName": name, "downloadLocation": "NOASSERTION",
                   "filesAnalyzed": False,
                   "checksums": [{"algorithm": "SHA256", "checksumValue": digest}],
                   "licenseConcluded": "NOASSERTION", "licenseDeclared": "MIT",
                   "copyrightText": "2026 The posl authors", "supplier": "Organization: "
                   "The posl authors"}
        packages.append(package)
        relationships.append({"spdxElementId": "SPDXRef-DOCUMENT",
                              "relationshipType": "DESCRIBES", "relatedSpdxElement":
                              package["SPDXID"]})
        kind = kind_of(name)
        for library in linked.LIBRARIES[kind] if kind else deb_libraries(dist, name):
            entry = library_package(library, zig)
            libraries.setdefault(entry["SPDXID"], entry)
            relationships.append({"spdxElementId": package["SPDXID"], "relationshipType":
                                  "STATIC_LINK" if library.static else "DYNAMIC_LINK",
                                  "relatedSpdxElement": entry["SPDXID"]})
    references = sorted({ref for entry in libraries.values()
                         for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+",
                                               entry["licenseDeclared"])})
    return {
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"posl-{version}",
        "documentNamespace": f"{NAMESPACE}posl-{version}-{hashlib.sha256(sums).hexdigest()}",
        "creationInfo": {"created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch())),
                         "creators": ["Organization: The posl authors", "Tool: posl-release"]},
        "packages": packages + list(libraries.values()),
        "relationships": relationships,
        "hasExtractedLicensingInfos": [{"licenseId": ref, "extractedText":
                                        linked.EXTRACTED[ref]()} for ref in references],
    }


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[3], "w") as out:
        json.dump(document(sys.argv[1], sys.argv[2]), out, indent=2, ensure_ascii=False)
        out.write("\n")
