#!/usr/bin/env python3
"""Writes the release's software bill of materials: one SPDX 2.3 JSON document that lists each
file of SHA256SUMS with its checksum, made from posl's source at its commit; the program that
each one contains; and the libraries that the program holds (linked in, as tools/linked.py reads
them from the release's builds) or uses from the system (for a Debian package, what its Depends
names, at the version installed here, which the package was built against), with their versions,
licences and, for the packages of Debian and of npm, their purls.

The document is made again bit for bit from the same release: its time is SOURCE_DATE_EPOCH
(tools/pack.py), and its namespace is named after the checksum of SHA256SUMS.

Usage: sbom.py DIST ZIG BUILDS OUT.spdx.json
(ZIG: the folder of Zig; BUILDS: the release's build folder, with linux-MACHINE/posl.unstripped,
macos-MACHINE/posl.unstripped and win32/posl.map)
"""
import base64
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import time
import urllib.parse
import zipfile

import linked
import targets
from project import SOURCE, epoch, version as project_version

# Where the source is published: the one place that names it, a placeholder until the project
# has a public repository.
SOURCE_REPOSITORY = "https://posl.example.org/posl.git"
NAMESPACE = SOURCE_REPOSITORY.removesuffix(".git") + "/spdx/"
AUTHORS = "Organization: The posl authors"


def spdx_id(text):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.]+", "-", text.replace("+", "p")).strip("-")


def run(*command):
    return subprocess.run(command, capture_output=True, check=True, text=True, cwd=SOURCE,
                          env=dict(os.environ, LC_ALL="C")).stdout


def zig_package():
    """The npm package of Zig that tools/packages pins: its name, version and integrity."""
    said = run("bash", "-c", '. tools/install.bash && printf "%s\\n" "${zig_package#npm:}" '
                             '"$zig_integrity"')
    package, integrity = said.split()
    name, _, version = package.rpartition("@")
    return name, version, integrity


def codename():
    with open("/etc/os-release") as f:
        return re.search(r"^VERSION_CODENAME=(.*)$", f.read(), re.M)[1]


def deb_purl(name, version, arch):
    return (f"pkg:deb/debian/{name}@{urllib.parse.quote(version, safe='')}"
            f"?arch={arch}&distro={codename()}")


def purl_reference(purl):
    return [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
             "referenceLocator": purl}]


def program_of(dist, name, kind):
    """The program inside a release file of `kind` (tools/targets.py's): its path there and its
    bytes."""
    path = os.path.join(dist, name)
    if kind == "deb":
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True,
                              check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            return "usr/bin/posl", tar.extractfile("./usr/bin/posl").read()
    folder = targets.folder_of(name)
    if kind == "zip":
        with zipfile.ZipFile(path) as archive:
            return f"{folder}/posl.exe", archive.read(f"{folder}/posl.exe")
    with tarfile.open(path) as tar:
        return f"{folder}/posl", tar.extractfile(f"{folder}/posl").read()


def deb_libraries(dist, name):
    """The libraries that a Debian package's program uses, from its Depends: packages of its
    architecture, at the versions installed here."""
    fields = run("dpkg-deb", "-f", os.path.join(dist, name), "Architecture", "Depends")
    arch, depends = (line.split(": ", 1)[1] for line in fields.splitlines())
    found = []
    for entry in depends.split(", "):
        package = entry.split()[0]
        version = run("dpkg-query", "-W", "-f=${Version}", f"{package}:{arch}")
        found.append((linked.Library(f"{package}:{arch}", version, linked.DEBIAN_SYSTEM[package],
                                     False, [], (package, arch)), entry))
    return found


def archive_libraries(dist, zig, builds, name, kind, target):
    """The libraries of the program of a release file of `kind`, for `target`, as its build
    linked them, or the system has them for a package."""
    if kind == "deb":
        return deb_libraries(dist, name)
    if kind == "zip":
        return [(library, None) for library in
                linked.libraries("win32", zig, os.path.join(builds, "win32", "posl.map"))]
    program = os.path.join(builds, targets.name_of(target), "posl.unstripped")
    return [(library, None) for library in linked.libraries(target.system, zig, program)]


def package(spdx, name, version, licence, **more):
    entry = {"SPDXID": spdx, "name": name, "downloadLocation": "NOASSERTION",
             "filesAnalyzed": False, "licenseConcluded": licence, "licenseDeclared": licence,
             "copyrightText": "NOASSERTION"}
    if version:
        entry["versionInfo"] = version
    entry.update(more)
    return entry


def library_package(library, depends):
    more = {}
    if library.package:
        name, arch = library.package
        more["externalRefs"] = purl_reference(deb_purl(name, library.version, arch))
    if depends:
        more["comment"] = f"The package's Depends: {depends}"
    # One element for each licence too: musl is MIT AND BSD-2-Clause only where a program links
    # Android's memcpy.S.
    return package(spdx_id(f"Library-{library.name}-{library.version or 'system'}-"
                           f"{library.licence}"),
                   library.name, library.version, library.licence, **more)


def document(dist, zig, builds):
    dist, builds = os.path.abspath(dist), os.path.abspath(builds)
    version = project_version()
    with open(os.path.join(dist, targets.release_file("sums", version)), "rb") as f:
        sums = f.read()
    files = [line.split(None, 1) for line in sums.decode().splitlines()]
    kinds = {name: (kind, target) for name, kind, target in targets.packages(version)}
    commit = run("git", "-C", SOURCE, "rev-parse", "HEAD").strip()
    source = package("SPDXRef-Source-posl", "posl", version, "MIT",
                     downloadLocation=f"git+{SOURCE_REPOSITORY}@{commit}",
                     sourceInfo=f"the commit {commit}", supplier=AUTHORS,
                     copyrightText="2026 The posl authors", licenseConcluded="NOASSERTION",
                     primaryPackagePurpose="SOURCE")
    zig_name, zig_version, integrity = zig_package()
    digest = base64.b64decode(integrity.removeprefix("sha512-")).hex()
    tool = package("SPDXRef-Tool-zig", zig_name, zig_version, "MIT",
                   externalRefs=purl_reference(f"pkg:npm/{urllib.parse.quote(zig_name)}@"
                                               f"{zig_version}"), licenseConcluded="NOASSERTION",
                   checksums=[{"algorithm": "SHA512", "checksumValue": digest}])
    packages, relationships, libraries = [source, tool], [], {}

    def relate(one, kind, other):
        relationships.append({"spdxElementId": one, "relationshipType": kind,
                              "relatedSpdxElement": other})
    for digest, name in files:
        kind, target = kinds[name]
        spdx = spdx_id("File-" + name)
        packages.append(package(spdx, name, version, "MIT", packageFileName=name,
                                checksums=[{"algorithm": "SHA256", "checksumValue": digest}],
                                licenseConcluded="NOASSERTION", supplier=AUTHORS,
                                copyrightText="2026 The posl authors",
                                primaryPackagePurpose="INSTALL" if kind == "deb"
                                else "ARCHIVE"))
        relate("SPDXRef-DOCUMENT", "DESCRIBES", spdx)
        relate(spdx, "GENERATED_FROM", source["SPDXID"])
        inside, data = program_of(dist, name, kind)
        program = spdx_id("Program-" + name)
        packages.append(package(program, "posl", version, "NOASSERTION", packageFileName=inside,
                                checksums=[{"algorithm": "SHA256", "checksumValue":
                                            hashlib.sha256(data).hexdigest()}],
                                supplier=AUTHORS, copyrightText="2026 The posl authors",
                                primaryPackagePurpose="APPLICATION"))
        relate(spdx, "CONTAINS", program)
        relate(program, "GENERATED_FROM", source["SPDXID"])
        for library, depends in archive_libraries(dist, zig, builds, name, kind, target):
            entry = library_package(library, depends)
            libraries.setdefault(entry["SPDXID"], entry)
            relate(program, "STATIC_LINK" if library.static else "DYNAMIC_LINK", entry["SPDXID"])
            if library.static and not library.package:
                relate(tool["SPDXID"], "BUILD_TOOL_OF", program)
                relate(tool["SPDXID"], "CONTAINS", entry["SPDXID"])
    references = sorted({ref for entry in libraries.values()
                         for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+",
                                               entry["licenseDeclared"])})
    unique = list({json.dumps(r, sort_keys=True): r for r in relationships}.values())
    return {
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"posl-{version}",
        "documentNamespace": f"{NAMESPACE}posl-{version}-{hashlib.sha256(sums).hexdigest()}",
        "creationInfo": {"created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch())),
                         "creators": [AUTHORS, f"Tool: posl-release-{version}"]},
        "packages": packages + list(libraries.values()),
        "relationships": unique,
        "hasExtractedLicensingInfos": [{"licenseId": ref, "extractedText":
                                        linked.EXTRACTED[ref]()} for ref in references],
    }


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    with open(sys.argv[4], "w", encoding="utf-8") as out:
        json.dump(document(*sys.argv[1:4]), out, indent=2, ensure_ascii=False)
        out.write("\n")
