#!/usr/bin/env python3
"""Real key presses into DOSBox with SPEECH.COM and QUORVANT.COM resident.

Xvfb gives DOSBox a window, xdotool types into it, and a loopback listener
decodes the speech driver's frames from COM1. Checks that typing at the DOS
prompt gives every key once (shifted ones too), that Ctrl+Alt+1 opens the main
menu and its keys work (P steps the pitch), that 5 leaves it and the screen
comes back, that what is typed afterwards runs once and the prompt goes on
taking keys (twice round), and that Ctrl+Alt+P enters review mode, Up and Down
read rows and Esc leaves. Every wait polls a condition with a deadline.

With --high both programs are loaded with LH into DOSBox's default upper
memory (EMS on: one block of 63 KB), and the conventional memory free must be
the same before and after.

Usage: run-keys.py <dosbox> <folder with QUORVANT.COM, DOSCHECK.COM, SPEECH.COM> [--high]
Exit code 77 (skipped) when Xvfb, xdotool or SPEECH.COM is missing.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

# Xvfb, the COM1 listener and the waits are the end-to-end tests' own.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "..", "tests", "e2e"))
from dosbox_harness import Listener as harness_listener  # noqa: E402
from dosbox_harness import end_processes, start_xvfb, utterances, wait_until  # noqa: E402

SKIPPED = 77


class Listener(harness_listener):
    """The host end of COM1 (the end-to-end tests' listener), with the say texts
    and voice values the checks look at."""

    def said(self):
        return utterances(self.frames())

    def voices(self):
        return [struct.unpack("<5H", p) for k, p in self.frames() if k == "V" and len(p) == 10]


class Run:
    def __init__(self, dosbox, programs, work, high=False):
        self.high = high
        self.processes = []
        self.work = work
        self.drive = os.path.join(work, "c")
        os.mkdir(self.drive)
        for name in ("SPEECH.COM", "QUORVANT.COM", "DOSCHECK.COM"):
            shutil.copy(os.path.join(programs, name), self.drive)
        self.listener = Listener()
        self.log = None
        try:
            self.start(dosbox)
        except BaseException:
            self.close()  # no Xvfb or DOSBox left behind
            raise

    def start(self, dosbox):
        work = self.work
        self.display = self.start_xvfb()
        conf = os.path.join(work, "keys.conf")
        # --high: both programs loaded into upper memory as DOSBox sets it up.
        load = "LH " if self.high else ""
        with open(conf, "w") as f:
            f.write("\n".join([
                "[sdl]", "output=surface", "usescancodes=true",
                "[dosbox]", "machine=svga_s3", "memsize=4",
                "[cpu]", "core=normal", "cycles=fixed 20000",
                "[mixer]", "nosound=true",
                "[dos]", "xms=true", "umb=true", "ems=true",
                "[serial]",
                "serial1=nullmodem server:127.0.0.1 port:%d transparent:1" % self.listener.port,
                "[autoexec]", 'mount c "%s"' % self.drive, "c:",
                "mem > MEM0.TXT", load + "SPEECH.COM > NUL", load + "QUORVANT.COM",
                "mem > MEM1.TXT", ""]))
        environment = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy")
        environment.pop("SDL_VIDEODRIVER", None)
        self.log = open(os.path.join(work, "dosbox.log"), "w")
        self.processes.append(subprocess.Popen([dosbox, "-conf", conf], stdout=self.log,
                                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                               env=environment))
        self.window = wait_until(self.find_window, 30, 0.1)

    def start_xvfb(self):
        return start_xvfb(self.processes)

    def x(self, *words, output=False):
        result = subprocess.run(list(words), env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, timeout=20, stdin=subprocess.DEVNULL)
        return result.stdout if output else result.returncode

    def find_window(self):
        found = self.x("xdotool", "search", "--name", "DOSBox", output=True).split()
        return found[-1].decode() if found else None

    def keys(self, *names):
        self.x("xdotool", "windowfocus", self.window)
        self.x("xdotool", "key", "--delay", "120", *names)

    def line(self, text):
        """Types `text`, then Enter (a newline in the text is not taken as Enter)."""
        self.x("xdotool", "windowfocus", self.window)
        self.x("xdotool", "type", "--delay", "120", text)
        self.x("xdotool", "key", "Return")

    def row_image(self, row):
        """Row `row` (1-based) of the text screen as pixels: 8x16 cells."""
        return self.x("import", "-window", self.window, "-crop", "640x16+0+%d" % (16 * (row - 1)),
                      "rgb:-", output=True)

    def file(self, name):
        path = os.path.join(self.drive, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("cp437")

    def said_after(self, count, text, timeout=30):
        """Waits for `text` among the utterances after the first `count`."""
        return wait_until(lambda: text in self.listener.said()[count:], timeout)

    def close(self):
        end_processes(self.processes)
        self.listener.close()
        if self.log is not None:
            self.log.close()


def main():
    dosbox, programs = sys.argv[1], sys.argv[2]
    high = "--high" in sys.argv[3:]
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            print("skipped: %s missing" % tool)
            return SKIPPED
    if not os.path.exists(os.path.join(programs, "SPEECH.COM")):
        print("skipped: SPEECH.COM missing")
        return SKIPPED
    work = tempfile.mkdtemp()
    run = None
    failures = 0

    def expect(ok, what):
        nonlocal failures
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures += 1
            # QUORVANT_SHOTS=<folder>: a screenshot of every failure, for a person to look at.
            shots = os.environ.get("QUORVANT_SHOTS")
            if shots and run is not None:
                run.x("import", "-window", run.window, os.path.join(shots, "fail%d.png" % failures))
        return ok

    try:
        run = Run(dosbox, programs, work, high)
        if not expect(run.window is not None, "DOSBox window appeared on %s" % run.display):
            run.log.flush()
            with open(os.path.join(work, "dosbox.log")) as f:
                print("--- dosbox:", f.read()[-2000:])
            return 1
        ready = wait_until(lambda: run.file("QUORVANT.DAT") is not None and
                           "Press Alt & control & 1 to activate quorvant menu." in run.listener.said(), 60)
        if not expect(ready, "QUORVANT.COM resident and announced"):
            return 1
        if high:
            def conventional(name):
                text = wait_until(lambda: run.file(name), 20) and run.file(name) or ""
                return [line for line in text.splitlines() if "conventional" in line]
            before, after = conventional("MEM0.TXT"), conventional("MEM1.TXT")
            expect(before and before == after,
                   "both loaded into upper memory: conventional memory %s" % after)

        # At the prompt: each key once, Shift kept.
        run.line("echo aBc>K1.TXT")
        wait_until(lambda: run.file("K1.TXT") is not None, 20)
        expect((run.file("K1.TXT") or "").strip() == "aBc", "typed line comes through once: %r"
               % run.file("K1.TXT"))
        run.line("echo Quorvant SAYS Hi!>K2.TXT")
        wait_until(lambda: run.file("K2.TXT") is not None, 20)
        expect((run.file("K2.TXT") or "").strip() == "Quorvant SAYS Hi!",
               "shifted and unshifted keys mixed: %r" % run.file("K2.TXT"))
        run.line("DOSCHECK /S1")
        wait_until(lambda: run.file("SCREEN1.TXT") is not None, 20)
        before = run.file("SCREEN1.TXT") or ""
        expect("C:\\>echo aBc>K1.TXT" in before, "the prompt screen holds the typed line")

        # Review mode on the Print Screen stand-in.
        count = len(run.listener.said())
        run.keys("ctrl+alt+p")
        expect(run.said_after(count, "In screen review mode."), "Ctrl+Alt+P enters review mode")
        # The review cursor starts on the prompt row; above it the blank row
        # after the last command, which was DOSCHECK /S1.
        count = len(run.listener.said())
        run.keys("Up")
        expect(wait_until(lambda: len(run.listener.said()) > count, 20),
               "Up reads the row above: %r" % run.listener.said()[count:])
        count = len(run.listener.said())
        run.keys("Down")
        expect(wait_until(lambda: "C:\\> " in run.listener.said()[count:], 20),
               "Down reads the prompt row again: %r" % run.listener.said()[count:])
        count = len(run.listener.said())
        run.keys("Escape")
        expect(run.said_after(count, "Out of screen review mode."), "Esc leaves review mode")
        # The main menu on the hot key; P steps the pitch; 5 leaves.
        count = len(run.listener.said())
        run.keys("ctrl+alt+1")
        expect(run.said_after(count, "In quorvant main."), "Ctrl+Alt+1 opens the main menu")
        pitch_row = run.row_image(15)
        voices = len(run.listener.voices())
        run.keys("p")
        stepped = wait_until(lambda: any(v[3] == 6 for v in run.listener.voices()[voices:]), 20)
        expect(stepped, "P in the menu steps the pitch from 5 to 6 (voice frame)")
        expect(wait_until(lambda: run.row_image(15) != pitch_row, 10), "P changes row 15 of the menu")
        count = len(run.listener.said())
        run.keys("5")
        expect(run.said_after(count, "Out of quorvant main."), "5 leaves the menu")

        # Back at the prompt the interrupted program goes on where it was: the
        # screen as before, the typed line run once (not some earlier command),
        # and the machine still taking keys.
        run.line("DOSCHECK /S2")
        wait_until(lambda: run.file("SCREEN2.TXT") is not None, 20)
        after = (run.file("SCREEN2.TXT") or "").splitlines()
        first = before.splitlines()
        restored = len(after) == len(first) and all(
            a == b for a, b in zip(after, first) if "DOSCHECK /S" not in a + b and a.strip() and b.strip())
        expect("QUORVANT MAIN MENU." not in "".join(after) and "C:\\>echo aBc>K1.TXT" in "\n".join(after)
               and restored, "the screen is restored after the menu")
        expect("C:\\>DOSCHECK /S2" in "\n".join(after) and "ALREADY" not in "".join(after),
               "the line typed after the menu runs, and only it")
        run.line("echo done>K3.TXT")
        wait_until(lambda: run.file("K3.TXT") is not None, 20)
        expect((run.file("K3.TXT") or "").strip() == "done", "the prompt takes keys again: %r"
               % run.file("K3.TXT"))

        # A second time round: nothing a pop-up leaves behind adds up.
        count = len(run.listener.said())
        run.keys("ctrl+alt+1")
        expect(run.said_after(count, "In quorvant main."), "the main menu opens a second time")
        count = len(run.listener.said())
        run.keys("5")
        expect(run.said_after(count, "Out of quorvant main."), "5 leaves it again")
        run.line("echo again>K4.TXT")
        wait_until(lambda: run.file("K4.TXT") is not None, 20)
        expect((run.file("K4.TXT") or "").strip() == "again", "the prompt takes keys after the second menu: %r"
               % run.file("K4.TXT"))
    finally:
        if run is not None:
            run.close()
            if failures:
                print("--- said:", run.listener.said())
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
