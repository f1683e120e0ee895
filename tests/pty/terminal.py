"""The harness of the terminal tests: posl in a real pseudo-terminal, the way a person at a
console meets it.

posl runs as the one job of job_shell.py, a job-control shell that never changes the terminal's
settings itself: whatever settings a test finds, posl left them. A Session opens the terminals of
one test and closes every one of them when the test ends, whatever its end.
"""
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time

import expected

LIMIT = 30  # seconds to wait for anything the program should print; generous, for a loaded machine
PROMPT = expected.PROMPT.encode()
JOB_SHELL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "job_shell.py")
# Keys are read in the user's encoding: UTF-8 unless a test says otherwise.
UTF8 = {"LC_ALL": "C.UTF-8"}
# What names the user's locale and language; a run has only those that its test gives it.
LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE", "LOCPATH")
# The sanitizers' handlers for fault signals, and LeakSanitizer stopping the program at its exit,
# get in the way of the signals that these tests send; a plain build ignores the setting.
PLAIN_SIGNALS = dict(UTF8, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                     ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:detect_leaks=0")


def without_locale():
    """This process's environment less what names a locale: the C locale's."""
    return {name: value for name, value in os.environ.items() if name not in LOCALE_VARIABLES}


def spin(seconds):
    """Waits `seconds`, a few microseconds being more than a sleep can time."""
    until = time.perf_counter() + seconds
    while time.perf_counter() < until:
        pass


def process_state(pid):
    """The state letter of `pid` in /proc: T when it is stopped."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def has_ended(pid):
    """True once `pid` has exited: a zombie that its parent has not reaped yet, or gone."""
    try:
        return process_state(pid) == "Z"
    except (FileNotFoundError, ProcessLookupError):  # gone before, or as, its state was read
        return True


def cpu_ticks(pid):
    """The processor time that `pid` has used, in clock ticks."""
    with open(f"/proc/{pid}/stat") as stat:
        return sum(int(field) for field in stat.read().rsplit(")", 1)[1].split()[11:13])


def bytes_read(pid):
    """How many bytes `pid` has read so far, from any file."""
    with open(f"/proc/{pid}/io") as io:
        return int(next(line for line in io if line.startswith("rchar:")).split()[1])


def child_of(pid):
    """The one child of `pid`, once it has one."""
    deadline = time.monotonic() + LIMIT
    while True:
        with open(f"/proc/{pid}/task/{pid}/children") as listed:
            if children := listed.read().split():
                return int(children[0])
        assert time.monotonic() < deadline, f"process {pid} started no child"
        time.sleep(0.001)


def copy_of(settings):
    """Terminal settings to change apart from `settings`: their control characters copied too."""
    return [*settings[:6], list(settings[6])]


def key_mode(settings):
    """`settings` as key mode leaves them, the tests' one account of it: no line editing, no
    echo, and a read that returns at once; the rest as found."""
    keys = copy_of(settings)
    keys[3] &= ~(termios.ICANON | termios.ECHO)
    keys[6][termios.VMIN] = keys[6][termios.VTIME] = 0  # numbers, as tcgetattr gives them then
    return keys


def is_key_mode(settings):
    return settings == key_mode(settings)


def without(settings, flag):
    """Terminal settings with an input flag (termios.IXON and the like) cleared."""
    changed = copy_of(settings)
    changed[0] &= ~flag
    return changed


def changed_by_the_shell(settings):
    """Settings as a shell might set them while it has the terminal: another erase key."""
    shell = copy_of(settings)
    shell[6][termios.VERASE] = b"\x08"
    return shell


class Terminal:
    """A command running in a fresh pseudo-terminal; by default as the session leader, with the
    pseudo-terminal as its controlling terminal."""

    def __init__(self, args, controlling=True, env=None, columns=0):
        self.master, self.slave = os.openpty()
        # A fresh pseudo-terminal has no size: lines are then never broken to fit.
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        self.original = termios.tcgetattr(self.slave)
        self.output = b""
        self.seen = 0  # how much of the output earlier expectations have used up
        slave = self.slave

        def take_terminal():
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            args, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
            preexec_fn=take_terminal if controlling else None, env=env)
        self.pid = self.process.pid  # posl's: the process started, until a job shell names its job

    def close(self):
        if self.master < 0:
            return
        for pid in (self.process.pid, self.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.process.wait()
        os.close(self.master)
        os.close(self.slave)
        self.master = -1

    def read(self, timeout):
        """Adds what the terminal has printed within `timeout`; false when there was nothing."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return False
            self.output += data
            return bool(data)
        return False

    def expect(self, pattern, limit=LIMIT):
        """Waits for the regular expression `pattern` (bytes) after what was seen so far; returns
        what came before it and the match."""
        deadline = time.monotonic() + limit
        while (match := re.compile(pattern).search(self.output, self.seen)) is None:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {pattern!r} in {self.output[self.seen:]!r}")
            if self.ended():
                # What it printed last may still be on its way.
                while self.read(0):
                    pass
                if re.compile(pattern).search(self.output, self.seen) is None:
                    raise AssertionError(
                        f"ended with status {self.process.returncode} before {pattern!r}; "
                        f"it printed {self.output[self.seen:]!r}")
                continue
            self.read(min(left, 0.1))
        before = self.output[self.seen:match.start()]
        self.seen = match.end()
        return before, match

    def expect_text(self, text, limit=LIMIT):
        """Waits for `text` after what was seen so far and returns what came before it."""
        return self.expect(re.escape(text), limit)[0]

    def quiet_for(self, seconds):
        """True when nothing more is printed for `seconds`."""
        deadline = time.monotonic() + seconds
        size = len(self.output)
        while time.monotonic() < deadline:
            self.read(deadline - time.monotonic())
        return len(self.output) == size

    def settings(self):
        return termios.tcgetattr(self.slave)

    def ended(self):
        return self.process.poll() is not None

    def wait_until(self, check, limit=LIMIT):
        """Waits until `check()` holds, reading the output meanwhile; false at the time limit, or
        at once when the shell has ended and it does not hold."""
        deadline = time.monotonic() + limit
        while not check():
            if time.monotonic() > deadline:
                return False
            if self.ended():
                while self.read(0):
                    pass
                return check()
            self.read(0.005)
        return True

    def in_key_mode(self):
        return is_key_mode(self.settings())

    def send(self, data):
        os.write(self.master, data)


def on_terminal(text):
    return text.replace("\n", "\r\n").encode()


def stage(n):
    """The lines of the stage of `n` characters, from the answers 0 and y that Session types."""
    return on_terminal(expected.stage("0", n))


RESULT = on_terminal(expected.result("0"))


def apart_from_echo(shown, echo):
    """What the program wrote, in `shown`, once the one `echo` in it is taken out: when suspended
    output goes on, the terminal's echo and a blocked write race, and the echo comes whole,
    before the program's output or anywhere within it."""
    assert shown.count(echo) == 1, f"not one {echo!r} in {shown!r}"
    return shown.replace(echo, b"")


class Session:
    """The terminals of one test, each closed when the test ends (close_all), and the steps that
    the tests take with them. `program` is what conftest.py read of the program under test."""

    def __init__(self, program):
        self.program = program
        self.terminals = []

    def open(self, args, controlling=True, env=None, columns=0):
        """A terminal running `args`, `columns` wide, closed with the others at the end."""
        term = Terminal(args, controlling=controlling, env=env, columns=columns)
        self.terminals.append(term)
        return term

    def close_all(self):
        for term in self.terminals:
            term.close()

    def start(self, *shell_options, env=None, command=None, args=(), columns=0):
        """Starts posl with `args`, or a `command` that runs it, as the job of a job shell in a
        new terminal `columns` wide, with the variables `env` (UTF-8 keys by default) added to the
        environment, the locale's only as `env` gives them, and the locales that the build
        made where glibc finds them."""
        kept = without_locale()
        if self.program.locales:
            kept["LOCPATH"] = self.program.locales
        term = self.open([sys.executable, JOB_SHELL, *shell_options,
                          *(command or [self.program.posl, *args])],
                         env=dict(kept, **(env or UTF8)), columns=columns)
        term.pid = int(term.expect(rb"pid=(\d+)\r\n")[1].group(1))
        return term

    def answer(self, term):
        term.expect_text(on_terminal(expected.START_QUESTION + "\n"))
        term.send(b"0\r")
        term.expect_text(on_terminal(expected.STAGES_QUESTION + "\n"))
        term.send(b"y\r")
        # The terminal echoes what was typed at the questions, as usual.
        assert term.expect_text(stage(1)) == b"y\r\n"

    def start_stopping_at(self, place, *shell_options, sig=signal.SIGSTOP, told=False):
        """Starts posl, which sends itself `sig` at `place` (WHEN:FUNCTION:N), and if `told`, says
        "sent" as it does; only for the tests marked as needing stop_shim_file, since a static
        program cannot have it preloaded."""
        env = dict(PLAIN_SIGNALS, ASAN_OPTIONS=PLAIN_SIGNALS["ASAN_OPTIONS"] +
                   ":verify_asan_link_order=0", **({"POSL_STOP_TOLD": "1"} if told else {}))
        # Only posl has the library, not the shell.
        command = ["/bin/sh", "-c",
                   'LD_PRELOAD="$0" POSL_STOP_AT="$1" POSL_STOP_SIGNAL="$2" exec "$3"',
                   self.program.stop_shim, place, str(int(sig)), self.program.posl]
        return self.start(*shell_options, env=env, command=command)

    def at_first_pause(self, *shell_options, env=None):
        """Starts posl, answers 0 and y, and returns the terminal waiting at the first pause."""
        term = self.start(*shell_options, env=env)
        self.answer(term)
        assert_at_pause(term)
        return term


def waits_for_a_key(term):
    """The program waits for a key: in key mode, and asleep until input comes, where a signal or
    a change of hands meets the wait itself, not the way there. Between key mode and that sleep
    it does nothing that sleeps interruptibly."""
    return term.in_key_mode() and process_state(term.pid) == "S"


def assert_at_pause(term):
    """The prompt comes next, and the program waits for a key."""
    assert term.expect_text(PROMPT) == b""
    assert term.wait_until(lambda: waits_for_a_key(term)), "not waiting for a key at the pause"


def has_read(term, mark, count):
    """The program has read `count` bytes since it had read `mark` (its bytes_read then), and
    sleeps: an empty input queue alone may be one that the bytes sent have not reached yet."""
    return bytes_read(term.pid) - mark >= count and process_state(term.pid) == "S"


def send_key_with_output_suspended(term):
    """Ctrl-S, then a key: returns once the program has read the key and sleeps, which it can
    then do only in the write that the key led to, blocked."""
    mark = bytes_read(term.pid)
    term.send(b"\x13k")
    assert term.wait_until(lambda: has_read(term, mark, 1)), "no key read"


def fg_then_keys_while_the_write_blocks(term):
    """Ctrl-S again, then fg, with the program stopped in the write of the second stage: the
    two keys typed while that write still blocks answer the next two pauses, unechoed."""
    term.send(b"\x13fg\r")
    assert term.wait_until(term.in_key_mode), "no key mode once continued"
    term.send(b"ab")
    term.send(b"\x11")
    assert apart_from_echo(term.expect_text(stage(8) + PROMPT), b"fg\r\n") == (
        b"\r\n" + stage(2) + PROMPT + b"\r\n" + stage(4) + PROMPT + b"\r\n")


def assert_quiet(term, why):
    """Nothing comes after what was seen, for a while."""
    term.quiet_for(0.3)
    assert term.output[term.seen:] == b"", why


def assert_waiting(term):
    assert_at_pause(term)
    assert_quiet(term, "went on without a key")


def assert_ended(term, status, settings=None):
    """The run ends with `status`, the terminal's settings given back: those it was found with,
    or `settings`."""
    term.expect_text(b"status=%d\r\n" % status)
    assert term.settings() == (settings or term.original)


def through_pauses(term, count):
    """Answers `count` pauses, the one at hand first, one key each, and is then at the next one,
    in key mode."""
    for _ in range(count):
        assert term.wait_until(term.in_key_mode), "no key mode at a pause"
        term.send(b"k")
        term.expect_text(PROMPT)
    assert term.wait_until(term.in_key_mode), "no key mode at a pause"


def fg_with_the_settings_found(term):
    """The shell puts back the settings that the program found and gives it the terminal again,
    as dash does: fg, which the terminal echoes."""
    termios.tcsetattr(term.slave, termios.TCSANOW, term.original)
    term.send(b"fg\r")
    term.expect_text(b"fg\r\n")


def finish(term, pauses_left, settings=None):
    """Answers the pause at hand and the `pauses_left` after it, one key each, and checks the end
    of the run, as assert_ended does."""
    through_pauses(term, pauses_left)
    term.send(b"k")
    assert_ended(term, 0, settings)
