"""The lists of one-token faults that tools/mutate plants: a faults.txt in each folder of src/,
beside the code, so that a change to a file and to its faults are seen together. They are read
and checked against the code here: every fault's original text must be in its file exactly once,
and every file of src/ must be listed. A list is written so:

    # a comment
    [FILE]            the faults of FILE (a path from the top) follow; [FILE] windows: they
                      run the Windows suite
    NAME: ORIGINAL => REPLACEMENT
                      ORIGINAL, with enough context to be found once; \\n is a line end, \\\\ a \\
      equivalent: WHY under a fault: it changes nothing that anyone could see, so it is not run
      none: WHY       under [FILE]: the file holds nothing that a fault could change
"""
import os
import re

LIST_NAME = "faults.txt"
SECTION = re.compile(r"\[(?P<file>[^\]\s]+)\](?:\s+(?P<suite>\w+))?$")
FAULT = re.compile(r"(?P<name>[a-z0-9-]+): (?P<original>.+?) => (?P<replacement>.+)$")
NOTE = re.compile(r"\s+(?P<key>equivalent|none): (?P<why>.+)$")


class ListError(Exception):
    pass


class Fault:
    def __init__(self, name, file, suite, original, replacement, where):
        self.name, self.file, self.suite, self.where = name, file, suite, where
        self.original, self.replacement = unescape(original), unescape(replacement)
        self.equivalent = None  # why it changes nothing a user could see, when it does not

    def describe(self):
        return f"{self.name} ({self.where}): {self.original!r} => {self.replacement!r}"


def unescape(text):  # \n is a line end, \\ a backslash
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "\\": "\\"}.get(m[1], m[0]), text)


def lists(root):
    """The fault lists of src/, from the top of the tree, in order."""
    for folder, _, files in sorted(os.walk(os.path.join(root, "src"))):
        if LIST_NAME in files:
            yield os.path.relpath(os.path.join(folder, LIST_NAME), root)


def read_list(root, suites):
    """The faults of every list, each checked against its file."""
    reader = ListReader(root, suites)
    for listed in lists(root):
        reader.read(listed)
    faults, errors = reader.faults, reader.errors
    for fault in faults:
        errors.extend(check(root, fault))
    for path in sorted(reader.declared_none & {f.file for f in faults}):
        errors.append(f"{path} has faults, though a line says it has none")
    for path in sorted(set(source_files(root)) - reader.declared_none - {f.file for f in faults}):
        errors.append(f"{path} has no faults listed, nor 'none: WHY', in a {LIST_NAME} of src/")
    if errors:
        raise ListError("\n".join(errors))
    return faults


class ListReader:
    """What the lists read so far hold: the faults, the files declared to have none, and what is
    wrong in them."""

    def __init__(self, root, suites):
        self.root, self.suites = root, suites
        self.faults, self.names, self.declared_none, self.errors = [], set(), set(), []

    def read(self, listed):
        section = last = None
        with open(os.path.join(self.root, listed), encoding="utf-8") as lines:
            for number, line in enumerate(lines, 1):
                line = line.rstrip("\n")
                where = f"{listed}:{number}"
                if not line.strip() or line.startswith("#"):
                    continue
                note, header, fault = NOTE.match(line), SECTION.match(line), FAULT.match(line)
                if header:
                    section = header["file"], header["suite"] or "fast", where
                    last = section
                    self.check_section(section)
                elif note and last is section and section and note["key"] == "none":
                    self.declared_none.add(section[0])
                elif note and isinstance(last, Fault) and note["key"] == "equivalent":
                    last.equivalent = note["why"]
                elif fault and section:
                    last = Fault(fault["name"], section[0], section[1], fault["original"],
                                 fault["replacement"], where)
                    self.add(last)
                else:
                    self.errors.append(
                        f"{where}: neither [FILE], NAME: ORIGINAL => REPLACEMENT, nor a line "
                        f"under one that says 'equivalent: WHY' or 'none: WHY'")

    def check_section(self, section):
        file, suite, where = section
        if suite not in self.suites:
            self.errors.append(f"{where}: no suite is named {suite}")
        if not os.path.isfile(os.path.join(self.root, file)):
            self.errors.append(f"{where}: {file} is no file")

    def add(self, fault):
        if fault.name in self.names:
            self.errors.append(f"{fault.where}: a second fault named {fault.name}")
        self.names.add(fault.name)
        self.faults.append(fault)


def check(root, fault):
    """What is wrong with a fault: its original text must be in its file exactly once."""
    path = os.path.join(root, fault.file)
    if not os.path.isfile(path):
        return []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    at = text.find(fault.original)
    if at < 0:
        return [f"{fault.where}: {fault.name}: not in {fault.file}: {fault.original!r}"]
    if text.find(fault.original, at + 1) >= 0:
        return [f"{fault.where}: {fault.name}: more than once in {fault.file}, give more of "
                f"its context: {fault.original!r}"]
    if fault.original == fault.replacement:
        return [f"{fault.where}: {fault.name}: the replacement is the original"]
    return []


def source_files(root):
    """Every file of src/ but the lists, from the top of the tree."""
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for name in files:
            if name != LIST_NAME:
                yield os.path.relpath(os.path.join(folder, name), root)
