#!/usr/bin/env python3
"""Runs posl in a real pseudo-terminal, the way a person at a console meets it.

posl runs as the one job of job_shell.py, a job-control shell that never changes the terminal's
settings itself: whatever settings a test finds, posl left them.

Usage: pty_test.py PATH_TO_POSL [--without-signalfd]
(--without-signalfd: the program was built to wait as on macOS and the BSDs, where no signalfd
tells it of a signal)
"""
import fcntl
import os
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

POSL = ""
WITHOUT_SIGNALFD = False
PROMPT = b"Press any key to continue . . ."
LIMIT = 30  # seconds to wait for anything the program should print; generous, for a loaded machine
THUE_MORSE = b"0110100110010110100101100110100110010110011010010110100110010110"
QUESTIONS = (b"Najti posledovatel'nost' iz 50 nulej i edinic, v kotoroj nikakoj otrezok ne "
             b"povtorjaetsja tri raza podrjad ili ustanovit',chto takoj posledovatel'nosti ne "
             b"suwestvuet\n"
             b"Nachat' posledovatel'nost' s nulja? (0/1)\n"
             b"Vyvesti na kazhdom shage dlinu i soderzhanie posledovatel'nosti: (y/n)\n")
JOB_SHELL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "job_shell.py")
# Keys are read in the user's encoding: UTF-8 unless a test says otherwise.
UTF8 = {"LC_ALL": "C.UTF-8"}
# The sanitizers' handlers for fault signals, and LeakSanitizer stopping the program at its exit,
# get in the way of the signals that these tests send; a plain build ignores the setting.
PLAIN_SIGNALS = dict(UTF8, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                     ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:detect_leaks=0")


def spin(seconds):
    """Waits `seconds`, a few microseconds being more than a sleep can time."""
    until = time.perf_counter() + seconds
    while time.perf_counter() < until:
        pass


def process_state(pid):
    """The state letter of `pid` in /proc: T when it is stopped."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def cpu_ticks(pid):
    """The processor time that `pid` has used, in clock ticks."""
    with open(f"/proc/{pid}/stat") as stat:
        return sum(int(field) for field in stat.read().rsplit(")", 1)[1].split()[11:13])


def unread(fd):
    """How many bytes the terminal `fd` holds for its reader."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def without(settings, flag):
    """Terminal settings with an input flag (termios.IXON and the like) cleared."""
    changed = [*settings[:6], list(settings[6])]
    changed[0] &= ~flag
    return changed


class Terminal:
    """A command running in a fresh pseudo-terminal; by default as the session leader, with the
    pseudo-terminal as its controlling terminal."""

    def __init__(self, args, controlling=True, env=None):
        self.master, self.slave = os.openpty()
        self.original = termios.tcgetattr(self.slave)
        self.output = b""
        self.seen = 0  # how much of the output earlier expectations have used up
        self.pid = None  # posl's, once the shell has said it
        slave = self.slave

        def take_terminal():
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            args, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
            preexec_fn=take_terminal if controlling else None, env=env)

    def close(self):
        if self.master < 0:
            return
        for pid in (self.process.pid, self.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except (OSError, TypeError):
                pass
        self.process.wait()
        os.close(self.master)
        os.close(self.slave)
        self.master = -1

    def _read(self, timeout):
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
                while self._read(0):
                    pass
                if re.compile(pattern).search(self.output, self.seen) is None:
                    raise AssertionError(
                        f"ended with status {self.process.returncode} before {pattern!r}; "
                        f"it printed {self.output[self.seen:]!r}")
                continue
            self._read(min(left, 0.1))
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
            self._read(deadline - time.monotonic())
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
                while self._read(0):
                    pass
                return check()
            self._read(0.005)
        return True

    def in_key_mode(self):
        return not self.settings()[3] & (termios.ICANON | termios.ECHO)

    def send(self, data):
        os.write(self.master, data)


def stage(n, posl):
    return b"dlina = %d\r\n%s\r\n" % (n, posl)


RESULT = b"Poluchivshajasja posledovatel'nost':\r\n" + THUE_MORSE + b"\r\n"


class TerminalTest(unittest.TestCase):
    def start(self, *shell_options, env=None, command=None):
        """Starts posl, or a `command` that runs it, as the job of a job shell in a new
        terminal, with the variables `env` (UTF-8 keys by default) added to the environment."""
        term = Terminal([sys.executable, JOB_SHELL, *shell_options, *(command or [POSL])],
                        env=dict(os.environ, **(env or UTF8)))
        self.addCleanup(term.close)
        term.pid = int(term.expect(rb"pid=(\d+)\r\n")[1].group(1))
        return term

    def answer(self, term):
        term.expect_text(b"(0/1)\r\n")
        term.send(b"0\r")
        term.expect_text(b"(y/n)\r\n")
        term.send(b"y\r")
        # The terminal echoes what was typed at the questions, as usual.
        self.assertEqual(term.expect_text(stage(1, b"0")), b"y\r\n")

    def at_first_pause(self, *shell_options, env=None):
        """Starts posl, answers 0 and y, and returns the terminal waiting at the first pause."""
        term = self.start(*shell_options, env=env)
        self.answer(term)
        self.assert_at_pause(term)
        return term

    def assert_at_pause(self, term):
        """The prompt comes next, and the program reads a key."""
        self.assertEqual(term.expect_text(PROMPT), b"")
        self.assertTrue(term.wait_until(term.in_key_mode), "no key mode at the pause")

    def assert_quiet(self, term, why):
        """Nothing comes after what was seen, for a while."""
        term.quiet_for(0.3)
        self.assertEqual(term.output[term.seen:], b"", why)

    def assert_waiting(self, term):
        self.assert_at_pause(term)
        self.assert_quiet(term, "went on without a key")

    def assert_ended(self, term, status, settings=None):
        """The run ends with `status`, the terminal's settings given back: those it was found
        with, or `settings`."""
        term.expect_text(b"status=%d\r\n" % status)
        self.assertEqual(term.settings(), settings or term.original)

    def finish(self, term, pauses_left, settings=None):
        """Answers the pause at hand and the `pauses_left` after it, one key each, and checks
        the end of the run, as assert_ended does."""
        for _ in range(pauses_left):
            self.assertTrue(term.wait_until(term.in_key_mode), "no key mode at a pause")
            term.send(b"k")
            term.expect_text(PROMPT)
        self.assertTrue(term.wait_until(term.in_key_mode))
        term.send(b"k")
        self.assert_ended(term, 0, settings)


class PauseAtTerminal(TerminalTest):
    def test_each_pause_waits_for_one_unechoed_key(self):
        term = self.start()
        self.answer(term)
        for n in (2, 4, 8, 16, 32):
            self.assert_waiting(term)
            term.send(b"k")
            self.assertEqual(term.expect_text(stage(n, THUE_MORSE[:n])), b"\r\n")
        self.assert_waiting(term)
        term.send(b"\x1b[A")  # an arrow key: several bytes, one key
        self.assertEqual(term.expect_text(RESULT), b"\r\n")
        self.assert_waiting(term)
        term.send(b" ")
        self.assertEqual(term.expect_text(b"status=0\r\n"), b"\r\n")
        self.assertEqual(term.settings(), term.original)
        self.assertEqual(term.process.wait(timeout=LIMIT), 0)

    def test_ctrl_c_at_a_pause_restores_the_terminal_and_ends_the_program(self):
        term = self.at_first_pause()
        term.send(b"\x03")
        self.assert_ended(term, 130)

    def test_a_terminal_that_is_not_the_controlling_one_still_waits(self):
        term = Terminal([POSL], controlling=False)
        self.addCleanup(term.close)
        self.answer(term)
        self.assert_waiting(term)
        term.send(b"k")
        term.expect_text(stage(2, b"01"))

    def test_a_prompt_that_cannot_be_written_ends_the_run_without_waiting(self):
        # Output to a file that is full just before the first prompt; the answers are typed ahead.
        before_prompt = QUESTIONS + b"dlina = 1\n0\n"

        def limit_the_file():
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (len(before_prompt), len(before_prompt)))

        with tempfile.TemporaryFile() as out:
            master, slave = os.openpty()
            self.addCleanup(os.close, master)
            self.addCleanup(os.close, slave)
            original = termios.tcgetattr(slave)
            os.write(master, b"0\ry\r")
            posl = subprocess.Popen([POSL], stdin=slave, stdout=out, stderr=subprocess.PIPE,
                                    start_new_session=True, preexec_fn=limit_the_file)
            try:
                _, err = posl.communicate(timeout=1)
            finally:
                posl.kill()
            out.seek(0)
            self.assertEqual(out.read(), before_prompt)
        self.assertEqual(err, b"posl: ne udalos' vyvesti tekst na standartnyj vyvod\n")
        self.assertEqual(posl.returncode, 1)
        self.assertEqual(termios.tcgetattr(slave), original)


class KeysAtOnce(TerminalTest):
    def test_each_key_answers_one_pause_and_the_rest_stay_queued(self):
        cases = [
            ("two letters", b"ab", 2),
            ("three letters", b"xyz", 3),
            ("two arrows", b"\x1b[A\x1b[B", 2),
            ("a letter and an arrow", b"a\x1b[D", 2),
            ("two Cyrillic letters", "жы".encode(), 2),
            ("a three-byte and a four-byte character", "€😀".encode(), 2),
            ("Ctrl+Up, with parameters", b"\x1b[1;5A", 1),
            ("F5, ending in ~", b"\x1b[15~", 1),
            ("F1 as SS3", b"\x1bOP", 1),
            ("F1 at the Linux console", b"\x1b[[A", 1),
            ("Shift+F1 as SS3 with a parameter", b"\x1bO2P", 1),
            ("SS3 with two parameters", b"\x1bO1;2P", 1),
            ("rxvt's Shift+Home, ending in $, then a letter", b"\x1b[7$x", 2),
            ("Alt+x then y", b"\x1bxy", 2),
            ("Alt+Up", b"\x1b\x1b[A", 1),
            ("a lone Esc", b"\x1b", 1),
            ("Enter", b"\r", 1),
            # A byte that cannot continue a key starts the next one.
            ("KOI8-R text", "жы".encode("koi8-r"), 2),
            ("more KOI8-R text", "привет".encode("koi8-r"), 6),
            ("Latin-1 text", "éa".encode("latin-1"), 2),
            ("a UTF-8 character broken off", b"\xd0a", 2),
            ("bytes that begin no UTF-8 character", b"\xfa\xb4", 2),
            ("a CSI broken off by Esc", b"\x1b[\x1b[A", 2),
            ("SS3 broken off by Esc", b"\x1bO\x1bOP", 2),
            # In a single-byte encoding every byte is a key.
            ("UTF-8 bytes in the C locale", "жы".encode(), 4, {"LC_ALL": "C"}),
        ]
        for name, keys, pauses, *env in cases:
            with self.subTest(name):
                term = self.at_first_pause(env=env[0] if env else None)
                term.send(keys)
                for _ in range(pauses):
                    term.expect_text(PROMPT)
                self.assertTrue(term.wait_until(term.in_key_mode), "no key mode at the pause")
                self.assert_quiet(term, "more pauses answered than keys sent")
                term.close()


class KeysApart(TerminalTest):
    @staticmethod
    def sleeps_for_input(term):
        """The program has read all there is and sleeps."""
        return unread(term.slave) == 0 and process_state(term.pid) == "S"

    def send_once_sleeping(self, term, data):
        """Sends `data` as soon as the program sleeps in key mode; false when this process was
        late to look (a loaded machine), so that it cannot tell how long the program had slept."""
        looked = time.monotonic()
        deadline = looked + LIMIT
        while not (term.in_key_mode() and self.sleeps_for_input(term)):
            self.assertLess(time.monotonic(), deadline, "never back in key mode")
            looked = time.monotonic()
            term._read(0.002)
        term.send(data)
        return time.monotonic() - looked < 0.03

    def assert_pauses_answered(self, term, pauses):
        for _ in range(pauses):
            term.expect_text(PROMPT)
        self.assertTrue(term.wait_until(term.in_key_mode), "no key mode at the pause")
        self.assert_quiet(term, "more pauses answered than keys sent")

    def test_esc_pressed_again_after_a_gap_is_a_key_of_its_own(self):
        for name, gap, presses in (("twice, 50 ms apart", 0.05, 2),
                                   ("four times, 40 ms apart", 0.04, 4)):
            with self.subTest(name):
                term = self.at_first_pause()
                for press in range(presses):
                    if press:
                        # The gap is one only once the program has read the Esc before it and
                        # sleeps for more, however loaded the machine.
                        self.assertTrue(term.wait_until(lambda: self.sleeps_for_input(term)))
                        time.sleep(gap)
                    term.send(b"\x1b")
                self.assert_pauses_answered(term, presses)
                term.close()

    def test_a_key_begun_before_a_signal_is_one_key(self):
        # The first bytes of a key, a signal 2 ms after the program has read them, the rest 3 ms
        # after that, as over a slow link. SIGSTOP leaves the terminal in key mode, and the rest
        # comes while the program is stopped, with no shell to take the terminal meanwhile;
        # after Ctrl-Z it comes once the program has the terminal again.
        keys = [("Up", b"\x1b", b"[A"), ("a Cyrillic letter", b"\xd0", b"\xb6"),
                ("F1 as SS3", b"\x1b", b"OP"), ("Alt+x", b"\x1b", b"x"),
                ("Ctrl+Right", b"\x1b[1", b";5C")]
        for how in ("SIGCONT", "SIGSTOP, the rest, SIGCONT", "SIGTSTP, then fg"):
            for name, first, rest in keys:
                with self.subTest(f"{name}, {how}"):
                    # After fg the rest has its tenth of a second from when the program has the
                    # terminal again; a run in which this process came too late to see that is
                    # run again, a few times at most.
                    for _ in range(5):
                        if self.key_split_by(how, first, rest):
                            break

    def key_split_by(self, how, first, rest):
        """One run of the test above; false when this process came too late to tell."""
        if how.startswith("SIGSTOP"):
            term = Terminal([POSL], env=dict(os.environ, **PLAIN_SIGNALS))
            self.addCleanup(term.close)
            term.pid = term.process.pid
            self.answer(term)
            self.assert_at_pause(term)
        else:
            term = self.at_first_pause(env=PLAIN_SIGNALS)
        term.send(first)
        # A byte that the program has not read when it gives the terminal back is the shell's.
        self.assertTrue(term.wait_until(lambda: self.sleeps_for_input(term)))
        time.sleep(0.002)
        if how == "SIGCONT":
            os.kill(term.pid, signal.SIGCONT)
            time.sleep(0.003)
            term.send(rest)
        elif how.startswith("SIGSTOP"):
            os.kill(term.pid, signal.SIGSTOP)
            self.assertTrue(term.wait_until(lambda: process_state(term.pid) == "T"))
            term.send(rest)
            time.sleep(0.003)
            os.kill(term.pid, signal.SIGCONT)
        else:
            os.kill(term.pid, signal.SIGTSTP)
            term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGTSTP))
            self.assertEqual(term.settings(), term.original)
            term.send(b"fg\r")
            term.expect_text(b"fg\r\n")
            if not self.send_once_sleeping(term, rest):
                term.close()
                return False
        self.assertEqual(term.expect_text(PROMPT), b"\r\n" + stage(2, b"01"))
        self.assertTrue(term.wait_until(term.in_key_mode), "no key mode at the pause")
        self.assert_quiet(term, "more pauses answered than keys sent")
        term.close()
        return True

    def test_a_signal_within_a_key_acts_at_once(self):
        term = self.at_first_pause(env=PLAIN_SIGNALS)
        term.send(b"\x1b")
        time.sleep(0.002)
        os.kill(term.pid, signal.SIGTERM)
        self.assertEqual(term.expect_text(b"status=143\r\n"), b"")
        self.assertEqual(term.settings(), term.original)


class Signals(TerminalTest):
    # Every signal whose default action ends a program, the fault signals sent by kill included.
    FATAL = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP,
             signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV,
             signal.SIGUSR2, signal.SIGPIPE, signal.SIGALRM, signal.SIGTERM, signal.SIGSTKFLT,
             signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO,
             signal.SIGPWR, signal.SIGSYS, signal.SIGRTMIN + 1, signal.SIGRTMAX]

    def test_a_fatal_signal_at_a_pause_restores_the_terminal_then_acts(self):
        for sig in self.FATAL:
            with self.subTest(signal.Signals(sig).name if sig < signal.SIGRTMIN else f"RT {sig}"):
                term = self.at_first_pause(env=PLAIN_SIGNALS)
                os.kill(term.pid, sig)
                self.assert_ended(term, 128 + sig)
                term.close()

    def test_a_signal_acts_while_a_write_blocks(self):
        # Ctrl-S suspends the terminal's output; a key then makes the program write the next
        # stage, which blocks. A signal must act at once all the same; what the shell says of it
        # shows once Ctrl-Q lets the output go on.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGTSTP):
            with self.subTest(signal.Signals(sig).name):
                term = self.at_first_pause(env=PLAIN_SIGNALS)
                term.send(b"\x13k")
                # Once the key is read, nothing is left for the program to do but write.
                self.assertTrue(term.wait_until(lambda: unread(term.slave) == 0))
                self.assert_quiet(term, "wrote with its output suspended")
                os.kill(term.pid, sig)
                self.assertTrue(term.wait_until(
                    lambda: process_state(term.pid) == "T" if sig == signal.SIGTSTP
                    else not os.path.exists(f"/proc/{term.pid}")), "the signal did not act")
                self.assertEqual(term.settings(), term.original)
                term.send(b"\x11")
                if sig == signal.SIGTSTP:
                    self.assertEqual(term.expect_text(b"stopped=148\r\n"), b"")
                    term.send(b"fg\r")
                    term.expect_text(b"fg\r\n")
                    self.assertEqual(term.expect_text(PROMPT), b"\r\n" + stage(2, b"01"))
                    self.finish(term, 5)
                else:
                    self.assertEqual(term.expect_text(b"status=%d\r\n" % (128 + sig)), b"")
                term.close()

    def test_descriptors_numbered_past_any_fd_set_do_not_matter(self):
        _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard < 3100:
            self.skipTest(f"the descriptor limit {hard} is too low")
        for end in ("keys to the end", "Ctrl-C"):
            with self.subTest(end):
                term = self.at_first_pause("--descriptors", "3000", env=PLAIN_SIGNALS)
                spent = cpu_ticks(term.pid)
                self.assert_quiet(term, "went on without a key")
                self.assertLessEqual(cpu_ticks(term.pid) - spent, 5, "the pause spins")
                if end == "Ctrl-C":
                    term.send(b"\x03")
                    self.assert_ended(term, 130)
                else:
                    self.finish(term, 6)
                term.close()

    def test_a_signal_ignored_from_the_start_stays_ignored(self):
        term = self.at_first_pause("--ignore", "USR1")
        os.kill(term.pid, signal.SIGUSR1)
        self.assert_quiet(term, "went on after an ignored signal")
        self.assertTrue(term.in_key_mode())
        self.finish(term, 6)

    def test_two_signals_act_as_on_a_plain_program(self):
        # (name, what is sent, in order: a signal or keys; the stop that the shell then reports,
        # if any, after which it resumes the job with fg; the status it ends with, or None when
        # the run goes on). Each pair is sent at once and a few microseconds apart.
        cases = [
            ("Ctrl-C and Ctrl-Z in one write", [b"\x03\x1a"], None, 130),
            ("INT, TERM", [signal.SIGINT, signal.SIGTERM], None, 130),
            ("HUP, TERM", [signal.SIGHUP, signal.SIGTERM], None, 129),
            ("TSTP, XCPU", [signal.SIGTSTP, signal.SIGXCPU], signal.SIGTSTP, 128 + signal.SIGXCPU),
            ("TSTP, TTIN", [signal.SIGTSTP, signal.SIGTTIN], signal.SIGTSTP, None),
        ]
        for name, sends, stop, status in cases:
            for gap in (0, 20e-6):
                with self.subTest(f"{name}, {gap * 1e6:.0f} us apart"):
                    term = self.at_first_pause(env=PLAIN_SIGNALS)
                    for what in sends:
                        if isinstance(what, bytes):
                            term.send(what)
                        else:
                            try:
                                os.kill(term.pid, what)
                            except ProcessLookupError:
                                pass  # the first signal has ended it already
                        spin(gap)
                    if stop is not None:
                        term.expect_text(b"stopped=%d\r\n" % (128 + stop))
                        self.assertEqual(term.settings(), term.original)
                        term.send(b"fg\r")
                    if status is None:
                        self.finish(term, 6)
                    else:
                        self.assert_ended(term, status)
                    term.close()

    def test_a_stop_that_a_sigcont_cancels_stops_nothing(self):
        # SIGTSTP, then SIGCONT a little later. If the stop acted first, the SIGCONT continued the
        # program in the background, where it stops again as a job that wants the terminal: as
        # a reader, or, when the SIGCONT came before the shell had taken the terminal back, as
        # one whose terminal another job took meanwhile; if not, it still waits at its pause, in
        # key mode. Either way it must not stay stopped by the SIGTSTP.
        if WITHOUT_SIGNALFD:
            self.skipTest("cannot hold without signalfd: the stop is sent again from a handler, "
                          "and a SIGCONT that comes just before that is lost")
        for gap in (0, 10e-6, 20e-6, 50e-6):
            for run in range(3):
                with self.subTest(f"{gap * 1e6:.0f} us apart, run {run}"):
                    term = self.at_first_pause(env=PLAIN_SIGNALS)
                    os.kill(term.pid, signal.SIGTSTP)
                    spin(gap)
                    os.kill(term.pid, signal.SIGCONT)
                    self.assertTrue(term.wait_until(lambda: term.quiet_for(0.3)))
                    reports = re.findall(rb"stopped=(\d+)", term.output[term.seen:])
                    if process_state(term.pid) == "T":
                        self.assertIn(reports[-1:], ([b"%d" % (128 + signal.SIGTTIN)],
                                                     [b"%d" % (128 + signal.SIGTTOU)]))
                    else:
                        self.assertTrue(term.in_key_mode(), "not in key mode at the pause")
                        self.assertEqual(re.sub(rb"stopped=\d+\r\n", b"",
                                                term.output[term.seen:]), b"")
                    term.close()


class KeysTypedAhead(TerminalTest):
    def test_keys_typed_while_a_stage_is_printed_answer_the_next_pauses_unechoed(self):
        # Keys written one by one, a few microseconds apart, from the first pause on: each
        # answers a pause, and none is echoed or edits another, Backspace and Ctrl-U included.
        cases = [
            ("letters", [b"a", b"b", b"c"]),
            ("Backspace", [b"a", b"b", b"\x7f"]),
            ("Ctrl-U", [b"a", b"\x15", b"b", b"c"]),
            ("Enter", [b"\r", b"x", b"\r"]),
        ]
        for name, keys in cases:
            for gap in (5e-6, 50e-6):
                with self.subTest(f"{name}, {gap * 1e6:.0f} us apart"):
                    term = self.at_first_pause()
                    for key in keys:
                        term.send(key)
                        spin(gap)
                    lengths = (2, 4, 8, 16, 32)[:len(keys)]
                    expected = b"".join(b"\r\n" + stage(n, THUE_MORSE[:n]) + PROMPT
                                        for n in lengths)
                    self.assertTrue(term.wait_until(
                        lambda: len(term.output) - term.seen >= len(expected)))
                    self.assertTrue(term.quiet_for(0.3))
                    self.assertEqual(term.output[term.seen:], expected)
                    self.assertTrue(term.in_key_mode())
                    term.close()


class JobControl(TerminalTest):
    """Ctrl-Z at a pause, then what a user does with the stopped job."""

    def test_a_stopped_job_can_be_resumed_continued_and_ended(self):
        # (name, the stop signal, what the user tells the shell after the stop); SIGTSTP is
        # Ctrl-Z at the keyboard, the others come from kill.
        cases = [
            ("Ctrl-Z, fg, keys to the end", signal.SIGTSTP, ["fg"]),
            ("Ctrl-Z, kill %1", signal.SIGTSTP, ["kill"]),
            ("Ctrl-Z, bg, kill %1", signal.SIGTSTP, ["bg", "kill"]),
            ("Ctrl-Z, bg, fg, keys to the end", signal.SIGTSTP, ["bg", "fg"]),
            ("SIGTTIN, fg, keys to the end", signal.SIGTTIN, ["fg"]),
            ("SIGTTOU, kill %1", signal.SIGTTOU, ["kill"]),
            ("SIGTTOU ignored: Ctrl-Z, bg, fg", signal.SIGTSTP, ["bg", "fg"], "--ignore", "TTOU"),
        ]
        for name, stop, steps, *shell_options in cases:
            with self.subTest(name):
                term = self.at_first_pause(*shell_options, env=PLAIN_SIGNALS)
                if stop == signal.SIGTSTP:
                    term.send(b"\x1a")
                else:
                    os.kill(term.pid, stop)
                term.expect_text(b"stopped=%d\r\n" % (128 + stop))
                self.assertEqual(term.settings(), term.original)
                for step in steps:
                    term.send(step.encode() + b"\r")
                    if step == "bg":
                        # Continued in the background, it stops again as soon as it wants a key,
                        # as any background reader does ("tty input"), and leaves the terminal
                        # alone.
                        term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGTTIN))
                        self.assertEqual(term.settings(), term.original)
                if steps[-1] == "fg":
                    self.finish(term, 6)
                else:
                    self.assert_ended(term, 128 + signal.SIGTERM)
                term.close()

    def test_nothing_is_done_from_the_background(self):
        # At a pause the terminal changes hands without the program's knowing: a SIGSTOP and bg,
        # or another job taking the foreground. The shell then sets its own settings and a key
        # is typed; the program must stop as any job that would change its terminal, and leave
        # the shell's settings alone, then go on once it is back in the foreground.
        for name in ("SIGSTOP, bg, a key", "another job takes the terminal, a key"):
            with self.subTest(name):
                term = self.at_first_pause(env=PLAIN_SIGNALS)
                if name.startswith("SIGSTOP"):
                    os.kill(term.pid, signal.SIGSTOP)
                    term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGSTOP))
                else:
                    os.kill(term.process.pid, signal.SIGUSR1)
                    term.expect_text(b"took\r\n")
                shell = [*term.original[:6], list(term.original[6])]
                shell[6][termios.VERASE] = b"\x08"
                termios.tcsetattr(term.slave, termios.TCSANOW, shell)
                if name.startswith("SIGSTOP"):
                    term.send(b"bg\r")
                term.send(b"\r")
                term.expect_text(b"stopped=%d\r\n" % (128 + signal.SIGTTOU))
                self.assertTrue(term.quiet_for(0.3))
                self.assertEqual(term.settings(), shell)
                term.send(b"fg\r")
                # The shell's change is kept, and given back at the end.
                self.finish(term, 6, shell)
                term.close()

    def test_changes_made_while_the_program_is_stopped_are_kept(self):
        for name, stop in (("SIGSTOP", signal.SIGSTOP), ("Ctrl-Z", signal.SIGTSTP)):
            with self.subTest(name):
                term = self.at_first_pause(env=PLAIN_SIGNALS)
                if stop == signal.SIGTSTP:
                    term.send(b"\x1a")
                else:
                    os.kill(term.pid, stop)
                term.expect_text(b"stopped=%d\r\n" % (128 + stop))
                termios.tcsetattr(term.slave, termios.TCSANOW,
                                  without(term.settings(), termios.IXON))
                term.send(b"fg\r")
                self.assertTrue(term.wait_until(lambda: process_state(term.pid) != "T"))
                self.assertTrue(term.wait_until(term.in_key_mode))
                self.assertFalse(term.settings()[0] & termios.IXON, "the change was undone")
                self.finish(term, 6, without(term.original, termios.IXON))
                term.close()

    def test_ctrl_z_right_after_a_key_never_leaves_the_terminal_changed(self):
        # Ctrl-Z at delays from 0 to 500 us after a key, at every pause of whole runs, until the
        # samples or the time are used up. Each stop, and each run's end, must find the terminal
        # as it was.
        # In a sanitized build, LeakSanitizer stops the program with ptrace as it exits, and a
        # Ctrl-Z just then livelocks the two; the sweep tests the terminal, not leaks.
        samples, budget = 180, time.monotonic() + 60
        sample = 0
        while sample < samples and time.monotonic() < budget:
            term = self.start(env=PLAIN_SIGNALS)
            self.answer(term)
            while term.wait_until(lambda: term.in_key_mode() or term.ended()) and not term.ended():
                term.send(b"k")
                delay = 500e-6 * (sample * 7 % 64) / 63
                spin(delay)
                term.send(b"\x1a")
                sample += 1
                # After the last key the Ctrl-Z may reach the shell, which ignores it.
                term.wait_until(lambda: b"stopped=" in term.output[term.seen:] or term.ended())
                if not term.ended():
                    term.expect_text(b"stopped=148\r\n")
                    self.assertEqual(term.settings(), term.original, f"{delay * 1e6:.0f} us")
                    term.send(b"fg\r")
            self.assertEqual(term.process.wait(timeout=LIMIT), 0)
            self.assertEqual(term.settings(), term.original)
            term.close()
        self.assertGreaterEqual(sample, 60, "too few samples in the time given")


if __name__ == "__main__":
    POSL = sys.argv.pop(1)
    if "--without-signalfd" in sys.argv:
        sys.argv.remove("--without-signalfd")
        WITHOUT_SIGNALFD = True
    unittest.main()
