#!/usr/bin/env python3
"""Runs posl with command-line arguments and compares all it prints and its exit status.

POSL_TEST names "posl_program", which may be a script that starts the Windows build under Wine
(its CR LF line ends are read as LF), and "version".
"""
import subprocess

import pytest

USAGE = """\
Ispol'zovanie: posl [--help | --version]

Stroit posledovatel'nost' iz nulej i edinic: pripisyvaet k nej ejo dopolnenie
(1 stanovitsja 0, vsjo ostal'noe 1), poka v nej men'she 50 simvolov, i
pechataet rezul'tat. Esli ona nachata s 0 ili s 1, nikakoj otrezok v nej ne
povtorjaetsja tri raza podrjad; pri drugom nachale eto ne tak: 100 dajot 000.

Voprosy:
  Nachat' posledovatel'nost' s nulja? (0/1)
      celoe chislo ot -32768 do 32767; ego zapis' nachinaet posledovatel'nost',
      vsjo drugoe nachinaet ejo s 0
  Vyvesti na kazhdom shage dlinu i soderzhanie posledovatel'nosti: (y/n)
      y ili Y pokazyvaet kazhdyj shag, ljuboj drugoj simvol - net
Posle kazhdogo pokazannogo shaga i posle rezul'tata programma zhdjot
nazhatija klavishi.

Parametry:
  --help     pokazat' jetu spravku i vyjti
  --version  pokazat' versiju i vyjti

Kod vozvrata: 0 - gotovo, 1 - tekst ne udalos' vyvesti, 2 - nevernyj argument.
"""


def refused(argument):
    return f"posl: nedopustimyj argument '{argument}'; spravka: posl --help\n"


def run(posl, args, stdout=subprocess.PIPE):
    # Answers on standard input would start a dialogue: none may be read.
    done = subprocess.run([posl, *args], input=b"0\ny\n", stdout=stdout, stderr=subprocess.PIPE,
                          timeout=60)

    def text(out):
        return (out or b"").decode().replace("\r\n", "\n")
    return text(done.stdout), text(done.stderr), done.returncode


# (the arguments, what the program prints on standard output and on standard error, its status);
# VERSION stands for the version.
CASES = [
    (["--help"], USAGE, "", 0),
    (["--version"], "posl VERSION\n", "", 0),
    (["--frobnicate"], "", refused("--frobnicate"), 2),
    (["-h"], "", refused("-h"), 2),
    (["0"], "", refused("0"), 2),
    ([""], "", refused(""), 2),
    (["--help", "extra"], "", refused("extra"), 2),
    (["--version", "--help"], "", refused("--help"), 2),
    (["x", "--help"], "", refused("x"), 2),
]


@pytest.mark.parametrize("args,out,err,status", CASES, ids=[" ".join(c[0]) for c in CASES])
def test_each_command_line_gets_its_answer_and_status(setup, args, out, err, status):
    out = out.replace("VERSION", setup["version"])
    assert run(setup["posl_program"], args) == (out, err, status)


@pytest.mark.parametrize("option", ["--help", "--version"])
def test_an_answer_that_cannot_be_written_is_a_failure(setup, option):
    with open("/dev/full", "wb") as full:
        assert run(setup["posl_program"], [option], stdout=full) == (
            "", "posl: ne udalos' vyvesti tekst na standartnyj vyvod\n", 1)
