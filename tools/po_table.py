#!/usr/bin/env python3
"""Writes a language's catalogue into the program: from the .mo file that msgfmt --check made
of po/LANGUAGE.po, a C++ file that defines catalogue::kLanguage (kRu for ru), every text and its
translation sorted by the text's bytes, as catalogue.h declares it; so that the program needs no
file beside it.

    tools/po_table.py ru ru.mo catalogue_ru.cpp
"""
import gettext
import sys


def literal(text):
    """A C++ string literal of `text`'s UTF-8 bytes: printable ASCII as it is, the rest octal."""
    out = []
    for byte in text.encode("utf-8"):
        char = chr(byte)
        if char in '"\\' or not 0x20 <= byte < 0x7F:
            out.append(f"\\{byte:03o}")
        else:
            out.append(char)
    return '"' + "".join(out) + '"'


def table(language, catalogue):
    """The C++ file for `catalogue`, {text: translation}, less the header (the empty text)."""
    pairs = sorted((text.encode("utf-8"), text, translated)
                   for text, translated in catalogue.items() if text and translated)
    rows = "".join(f"    {{{literal(text)},\n     {literal(translated)}}},\n"
                   for _, text, translated in pairs)
    return (f"// Made by tools/po_table.py from po/{language}.po: edit that instead.\n"
            "#include <array>\n\n"
            '#include "dialogue/catalogue.h"\n\n'
            "namespace catalogue {\n\n"
            "namespace {\n\n"
            f"constexpr std::array<Entry, {len(pairs)}> kEntries = {{{{\n"
            f"{rows}}}}};\n\n"
            "}  // namespace\n\n"
            f"const Table k{language.capitalize()}{{kEntries.data(), kEntries.size()}};\n\n"
            "}  // namespace catalogue\n")


def main(language, mo_file, out_file):
    with open(mo_file, "rb") as mo:
        catalogue = gettext.GNUTranslations(mo)._catalog
    text = table(language, catalogue)
    with open(out_file, "w", encoding="ascii", newline="\n") as out:
        out.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: po_table.py LANGUAGE MO_FILE OUTPUT")
    main(*sys.argv[1:])
