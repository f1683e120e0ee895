"""What posl must print, each text and number written once for all the tests: the exercise, its
questions, the pause prompt, the messages and the usage, untranslated and in Russian, and, from
the bit-parity oracle, every stage and result of a run and how many pauses it makes. Text lines
end in LF; the tests of a terminal or of Windows turn that into what they read.
"""

import re
from types import SimpleNamespace

LENGTH = 50  # the sequence grows until it holds at least this many characters


def texts(**given):
    """One language's texts: those given, and what is made of them."""
    t = SimpleNamespace(**given)
    t.QUESTIONS = f"{t.EXERCISE}\n{t.START_QUESTION}\n{t.STAGES_QUESTION}\n"
    t.USAGE = t.USAGE.format(START_QUESTION=t.START_QUESTION, STAGES_QUESTION=t.STAGES_QUESTION)
    return t


# The texts as the program writes them but to Russian readers: Russian in Latin letters, and the
# pause prompt in English.
UNTRANSLATED = texts(
    EXERCISE=(f"Najti posledovatel'nost' iz {LENGTH} nulej i edinic, v kotoroj nikakoj otrezok "
              "ne povtorjaetsja tri raza podrjad ili ustanovit',chto takoj posledovatel'nosti ne "
              "suwestvuet"),
    START_QUESTION="Nachat' posledovatel'nost' s nulja? (0/1)",
    STAGES_QUESTION="Vyvesti na kazhdom shage dlinu i soderzhanie posledovatel'nosti: (y/n)",
    PROMPT="Press any key to continue . . .",
    STAGE_LENGTH="dlina = ",
    RESULT_HEADING="Poluchivshajasja posledovatel'nost':",
    NOT_WRITTEN="posl: ne udalos' vyvesti tekst na standartnyj vyvod: {}\n",
    NOT_READ="posl: ne udalos' prochitat' otvet: {}\n",
    KEY_NOT_READ="posl: ne udalos' prochitat' klavishu: {}\n",
    START_NOT_NAMED="posl: otvet ne 0 i ne 1; posledovatel'nost' nachata s {}\n",
    START_ENDED="posl: vvod konchilsja; posledovatel'nost' nachata s {}\n",
    STAGES_NOT_NAMED="posl: otvet ne y i ne n; shagi ne pokazyvajutsja\n",
    STAGES_ENDED="posl: vvod konchilsja; shagi ne pokazyvajutsja\n",
    REFUSED="posl: nedopustimyj argument '{}'; spravka: posl --help\n",
    AMBIGUOUS="posl: neodnoznachnyj parametr '{}'; vozmozhny: {}; spravka: posl --help\n",
    NEEDS_VALUE="posl: parametru '{}' nuzhno znachenie; spravka: posl --help\n",
    USAGE=f"""\
Ispol'zovanie: posl [PARAMETR]...

Stroit posledovatel'nost' iz nulej i edinic: pripisyvaet k nej ejo dopolnenie
(1 stanovitsja 0, vsjo ostal'noe 1), poka v nej men'she {LENGTH} simvolov, i
pechataet rezul'tat. Esli ona nachata s 0 ili s 1, nikakoj otrezok v nej ne
povtorjaetsja tri raza podrjad; pri drugom nachale eto ne tak: 100 dajot 000.

Voprosy:
  {{START_QUESTION}}
      celoe chislo ot -32768 do 32767; ego zapis' nachinaet posledovatel'nost',
      vsjo drugoe nachinaet ejo s 0
  {{STAGES_QUESTION}}
      y ili Y pokazyvaet kazhdyj shag, ljuboj drugoj simvol - net
Posle kazhdogo pokazannogo shaga i posle rezul'tata programma zhdjot
nazhatija klavishi. Esli otvet ne iz nazvannyh v voprose ili vvod konchilsja,
stroka v standartnom potoke oshibok govorit, kakoj otvet prinjat.

Parametry (otvet, dannyj parametrom, ne sprashivaetsja):
  --start=CIFRA  nachat' posledovatel'nost' s CIFRY (otvet na pervyj vopros)
  --stages       pokazat' kazhdyj shag (otvet y na vtoroj vopros)
  --no-stages    ne pokazyvat' shagov (otvet n na vtoroj vopros)
  --no-pause     ne zhdat' nazhatija klavishi
  -h, --help     pokazat' jetu spravku i vyjti
  --version      pokazat' versiju i vyjti
Dlinnyj parametr mozhno sokratit', poka sokrawenie odnoznachno; -- konchaet
parametry.

Kod vozvrata: 0 - gotovo, 1 - tekst ne udalos' vyvesti ili klavishu prochitat',
2 - nevernyj argument.
""",
    YES="yY", NO="nN")

# The same for a reader of Russian whose locale shows Cyrillic.
RUSSIAN = texts(
    EXERCISE=(f"Найти последовательность из {LENGTH} нулей и единиц, в которой никакой отрезок "
              "не повторяется три раза подряд, или установить, что такой последовательности не "
              "существует"),
    START_QUESTION="Начать последовательность с нуля? (0/1)",
    STAGES_QUESTION="Выводить на каждом шаге длину и содержание последовательности? (д/н)",
    PROMPT="Для продолжения нажмите любую клавишу . . .",
    STAGE_LENGTH="длина = ",
    RESULT_HEADING="Получившаяся последовательность:",
    NOT_WRITTEN="posl: не удалось вывести текст на стандартный вывод: {}\n",
    NOT_READ="posl: не удалось прочитать ответ: {}\n",
    KEY_NOT_READ="posl: не удалось прочитать клавишу: {}\n",
    START_NOT_NAMED="posl: ответ не 0 и не 1; последовательность начата с {}\n",
    START_ENDED="posl: ввод кончился; последовательность начата с {}\n",
    STAGES_NOT_NAMED="posl: ответ не «д» и не «н»; шаги не показываются\n",
    STAGES_ENDED="posl: ввод кончился; шаги не показываются\n",
    REFUSED="posl: недопустимый аргумент «{}»; справка: posl --help\n",
    AMBIGUOUS="posl: неоднозначный параметр «{}»; возможны: {}; справка: posl --help\n",
    NEEDS_VALUE="posl: параметру «{}» нужно значение; справка: posl --help\n",
    USAGE=f"""\
Использование: posl [ПАРАМЕТР]...

Строит последовательность из нулей и единиц: приписывает к ней её дополнение
(1 становится 0, всё остальное 1), пока в ней меньше {LENGTH} символов, и
печатает результат. Если она начата с 0 или с 1, никакой отрезок в ней не
повторяется три раза подряд; при другом начале это не так: 100 даёт 000.

Вопросы:
  {{START_QUESTION}}
      целое число от -32768 до 32767; его запись начинает последовательность,
      всё другое начинает её с 0
  {{STAGES_QUESTION}}
      д, Д, y или Y показывает каждый шаг, любой другой символ — нет
После каждого показанного шага и после результата программа ждёт
нажатия клавиши. Если ответ не из названных в вопросе или ввод кончился,
строка в стандартном потоке ошибок говорит, какой ответ принят.

Параметры (ответ, данный параметром, не спрашивается):
  --start=ЦИФРА  начать последовательность с ЦИФРЫ (ответ на первый вопрос)
  --stages       показывать каждый шаг (ответ «д» на второй вопрос)
  --no-stages    не показывать шагов (ответ «н» на второй вопрос)
  --no-pause     не ждать нажатия клавиши
  -h, --help     показать эту справку и выйти
  --version      показать версию и выйти
Длинный параметр можно сократить, пока сокращение однозначно; -- завершает
параметры.

Код возврата: 0 — готово, 1 — текст не удалось вывести или клавишу прочитать,
2 — неверный аргумент.
""",
    YES="дДyY", NO="нНnN")

# The untranslated texts by name, as most tests use them.
EXERCISE = UNTRANSLATED.EXERCISE
START_QUESTION = UNTRANSLATED.START_QUESTION
STAGES_QUESTION = UNTRANSLATED.STAGES_QUESTION
QUESTIONS = UNTRANSLATED.QUESTIONS
PROMPT = UNTRANSLATED.PROMPT
STAGE_LENGTH = UNTRANSLATED.STAGE_LENGTH
RESULT_HEADING = UNTRANSLATED.RESULT_HEADING
USAGE = UNTRANSLATED.USAGE
# What each pause prints under Wine, where it is the command interpreter's PAUSE.
WINE_PROMPT = "Press any key to continue..."
# Any Latin letter: a Russian reader's transcript has none.
LATIN = re.compile("[A-Za-z]")

# What the user is told of each answer (an answer that its question does not name, or the end
# of input), as told() takes them.
NOT_NAMED = "not named"
ENDED = "ended"


def not_written(reason, t=UNTRANSLATED):
    """The message for output that could not be written, for the C library's `reason`."""
    return t.NOT_WRITTEN.format(reason)


def key_unread(reason, t=UNTRANSLATED):
    """The message for a terminal that no key can be read from, for the C library's `reason`."""
    return t.KEY_NOT_READ.format(reason)


def refused(argument, t=UNTRANSLATED):
    """The message for a command-line argument that the program does not take."""
    return t.REFUSED.format(argument)


def ambiguous(argument, candidates, t=UNTRANSLATED):
    """The message for a prefix of more than one long option: `candidates`, in their order."""
    return t.AMBIGUOUS.format(argument, " ".join(candidates))


def needs_value(argument, t=UNTRANSLATED):
    return t.NEEDS_VALUE.format(argument)


def told(start, start_told=None, stages_told=None, t=UNTRANSLATED):
    """What standard error says of the answers: of the first, which became `start`, and of the
    second, each None, NOT_NAMED or ENDED."""
    said = {NOT_NAMED: t.START_NOT_NAMED, ENDED: t.START_ENDED}.get(start_told, "")
    return said.format(start) + {NOT_NAMED: t.STAGES_NOT_NAMED,
                                 ENDED: t.STAGES_ENDED}.get(stages_told, "")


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


def stage(start, length, t=UNTRANSLATED):
    """The lines of the stage of `length` characters."""
    return f"{t.STAGE_LENGTH}{length}\n{grown(start, length)}\n"


def result(start, t=UNTRANSLATED):
    return f"{t.RESULT_HEADING}\n{grown(start, result_length(start))}\n"


def pauses(start, stages):
    """How many pauses a run makes: one after each stage when they are shown, and one at the end."""
    return (len(stage_lengths(start)) if stages else 0) + 1


def transcript(start, stages, t=UNTRANSLATED, asked=(True, True), paused=True):
    """Everything a whole run prints for the start text `start`, with or without the stages, in
    the texts `t`; `asked` says which questions were asked, the others answered by options, and
    `paused` whether it pauses."""
    prompt = t.PROMPT + "\n" if paused else ""
    questions = [t.START_QUESTION + "\n"] * asked[0] + [t.STAGES_QUESTION + "\n"] * asked[1]
    shown = "".join(stage(start, n, t) + prompt for n in stage_lengths(start)) if stages else ""
    return t.EXERCISE + "\n" + "".join(questions) + shown + result(start, t) + prompt


# The run of the answers 0 and y, which the terminal tests type: its result, in which character n
# is the parity of the 1 bits of n, its stages and how many pauses it makes.
THUE_MORSE = "".join(str(ones(n) % 2) for n in range(result_length("0")))
STAGE_LENGTHS = stage_lengths("0")
PAUSES = pauses("0", True)
