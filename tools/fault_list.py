"""The list of one-token faults that tools/mutate plants, src/faults.txt, which says how it is
written, read and checked against the code: every fault's original text must be in its file
exactly once, and every file of src/ must be listed."""
import os
import re

LIST = "src/faults.txt"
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


def read_list(root, suites):
    """The faults of the list, each checked against its file."""
    faults, names, declared_none, errors = [], set(), set(), []
    section = last = None
    with open(os.path.join(root, LIST), encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            where = f"{LIST}:{number}"
            if not line.strip() or line.startswith("#"):
                continue
            note, header, fault = NOTE.match(line), SECTION.match(line), FAULT.match(line)
            if header:
                section = header["file"], header["suite"] or "fast", where
                last = section
                if section[1] not in suites:
                    errors.append(f"{where}: no suite is named {section[1]}")
                if not os.path.isfile(os.path.join(root, section[0])):
                    errors.append(f"{where}: {section[0]} is no file")
            elif note and last is section and section and note["key"] == "none":
                declared_none.add(section[0])
            elif note and isinstance(last, Fault) and note["key"] == "equivalent":
                last.equivalent = note["why"]
            elif fault and section:
                last = Fault(fault["name"], section[0], section[1], fault["original"],
                             fault["replacement"], where)
                if last.name in names:
                    errors.append(f"{where}: a second fault named {last.name}")
                names.add(last.name)
                faults.append(last)
            else:
                errors.append(f"{where}: neither [FILE], NAME: ORIGINAL => REPLACEMENT, nor a "
                              f"line under one that says 'equivalent: WHY' or 'none: WHY'")
    for fault in faults:
        errors.extend(check(root, fault))
    for path in sorted(declared_none & {f.file for f in faults}):
        errors.append(f"{LIST}: {path} has faults, though a line says it has none")
    for path in sorted(set(source_files(root)) - declared_none - {f.file for f in faults}):
        errors.append(f"{LIST}: {path} has no faults listed, nor 'none: WHY'")
    if errors:
        raise ListError("\n".join(errors))
    return faults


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
    """Every file of src/ but the list, from the top of the tree."""
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), root)
            if path != LIST:
                yield path
