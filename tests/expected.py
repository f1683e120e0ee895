"""What posl must print, each text and number written once for all the tests: the exercise, its
questions, the pause prompt, the messages and the usage, and, from the bit-parity oracle, every
stage and result of a run and how many pauses it makes. Text lines end in LF; the tests of a
terminal or of Windows turn that into what they read.
"""

LENGTH = 50  # the sequence grows until it holds at least this many characters
EXERCISE = (f"Najti posledovatel'nost' iz {LENGTH} nulej i edinic, v kotoroj nikakoj otrezok ne "
            "povtorjaetsja tri raza podrjad ili ustanovit',chto takoj posledovatel'nosti ne "
            "suwestvuet")
START_QUESTION = "Nachat' posledovatel'nost' s nulja? (0/1)"
STAGES_QUESTION = "Vyvesti na kazhdom shage dlinu i soderzhanie posledovatel'nosti: (y/n)"
QUESTIONS = f"{EXERCISE}\n{START_QUESTION}\n{STAGES_QUESTION}\n"
PROMPT = "Press any key to continue . . ."
# What each pause prints under Wine, where it is the command interpreter's PAUSE.
WINE_PROMPT = "Press any key to continue..."
STAGE_LENGTH = "dlina = "
RESULT_HEADING = "Poluchivshajasja posledovatel'nost':"
NOT_WRITTEN = "posl: ne udalos' vyvesti tekst na standartnyj vyvod\n"

USAGE = f"""\
Ispol'zovanie: posl [--help | --version]

Stroit posledovatel'nost' iz nulej i edinic: pripisyvaet k nej ejo dopolnenie
(1 stanovitsja 0, vsjo ostal'noe 1), poka v nej men'she {LENGTH} simvolov, i
pechataet rezul'tat. Esli ona nachata s 0 ili s 1, nikakoj otrezok v nej ne
povtorjaetsja tri raza podrjad; pri drugom nachale eto ne tak: 100 dajot 000.

Voprosy:
  {START_QUESTION}
      celoe chislo ot -32768 do 32767; ego zapis' nachinaet posledovatel'nost',
      vsjo drugoe nachinaet ejo s 0
  {STAGES_QUESTION}
      y ili Y pokazyvaet kazhdyj shag, ljuboj drugoj simvol - net
Posle kazhdogo pokazannogo shaga i posle rezul'tata programma zhdjot
nazhatija klavishi.

Parametry:
  --help     pokazat' jetu spravku i vyjti
  --version  pokazat' versiju i vyjti

Kod vozvrata: 0 - gotovo, 1 - tekst ne udalos' vyvesti, 2 - nevernyj argument.
"""


def key_unread(reason):
    """The message for a terminal that no key can be read from, for the C library's reason."""
    return f"posl: ne udalos' prochitat' klavishu: {reason}\n"


def refused(argument):
    """The message for a command-line argument that the program does not take."""
    return f"posl: nedopustimyj argument '{argument}'; spravka: posl --help\n"


def ones(n):
    return bin(n).count("1")


def grown(start, length):
    """The first `length` characters grown from the text `start`, in closed form: the block of
    len(start) characters numbered q is the start itself for q == 0, and otherwise the start
    complemented once and flipped once more for every further 1 bit of q. From "0", character n
    is the parity of the 1 bits of n."""
    def at(i):
        c, flips = start[i % len(start)], ones(i // len(start))
        return c if flips == 0 else str((c != "1") ^ ((flips - 1) % 2))
    return "".join(at(i) for i in range(length))


def lengths(start):
    """The length of each stage, from the start text's own, doubling until the result's."""
    grown_so_far = [len(start)]
    while grown_so_far[-1] < LENGTH:
        grown_so_far.append(2 * grown_so_far[-1])
    return grown_so_far


def stage_lengths(start):
    """The lengths of the stages shown before a doubling."""
    return lengths(start)[:-1]


def result_length(start):
    return lengths(start)[-1]


def stage(start, length):
    """The lines of the stage of `length` characters."""
    return f"{STAGE_LENGTH}{length}\n{grown(start, length)}\n"


def result(start):
    return f"{RESULT_HEADING}\n{grown(start, result_length(start))}\n"


def pauses(start, stages):
    """How many pauses a run makes: one after each stage when they are shown, and one at the end."""
    return (len(stage_lengths(start)) if stages else 0) + 1


def transcript(start, stages):
    """Everything a whole run prints for the start text `start`, with or without the stages."""
    shown = "".join(stage(start, n) + PROMPT + "\n" for n in stage_lengths(start)) if stages else ""
    return QUESTIONS + shown + result(start) + PROMPT + "\n"


# The run of the answers 0 and y, which the terminal tests type: its result, in which character n
# is the parity of the 1 bits of n, its stages and how many pauses it makes.
THUE_MORSE = "".join(str(ones(n) % 2) for n in range(result_length("0")))
STAGE_LENGTHS = stage_lengths("0")
PAUSES = pauses("0", True)
