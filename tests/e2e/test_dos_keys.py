"""Real key presses into DOSBox with SPEECH.COM and QUORVANT.COM resident,
typed at DOS's own prompt: every key comes through once (shifted ones too),
Ctrl+Alt+P enters review mode and Up and Down read rows, Ctrl+Alt+1 opens the
main menu and its keys work (P steps the pitch), 5 leaves it and the screen
comes back, what is typed afterwards runs once, and the prompt goes on taking
keys (twice round).

With --high both programs are loaded with LH into DOSBox's default upper
memory (EMS on: one block of 63 KB), and the conventional memory free must be
the same before and after. QUORVANT_SHOTS=<folder>: a screenshot of the
window at a failed check, for a person to look at.
"""

import argparse
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()
_parser = argparse.ArgumentParser()
_parser.add_argument("--high", action="store_true", help="load both programs with LH")
HIGH, REST = _parser.parse_known_args(REST)
HIGH = HIGH.high

ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
# The machine these sessions have always had: 4 MB, and DOSBox's own upper
# memory and EMS, as loading high finds them.
SETTINGS = {"dosbox": {"memsize": 4}, "dos": {"xms": "true", "umb": "true", "ems": "true"},
            "speaker": {"pcspeaker": "true"}}


class KeysAtThePrompt(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        load = "LH " if HIGH else ""
        programs = [os.path.join(ARGS.dos, name) for name in ("SPEECH.COM", "QUORVANT.COM", "DOSCHECK.COM")]
        cls.session = harness.Session(ARGS, programs,
                                      ["mem > MEM0.TXT", load + "SPEECH.COM > NUL", load + "QUORVANT.COM",
                                       "mem > MEM1.TXT"],
                                      keyboard=True, stay=True, settings=SETTINGS)
        cls.ready = harness.wait_until(lambda: cls.session.exists("QUORVANT.DAT") and
                                       ANNOUNCEMENT in cls.session.utterances(), 60)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self.assertTrue(self.ready, "QUORVANT.COM not resident and announced; said: %r\n%s" % (
            self.session.utterances(), self.session.dosbox_log()[-2000:]))

    def check(self, ok, what):
        if not ok and os.environ.get("QUORVANT_SHOTS"):
            self.session.screenshot(os.path.join(os.environ["QUORVANT_SHOTS"],
                                                 "%s.png" % self.id().rsplit(".", 1)[-1]))
        self.assertTrue(ok, "%s; said: %r" % (what, self.session.utterances()))

    def file(self, name, timeout=20):
        """The text of a file a command writes, once it is there ("" when it never is)."""
        if not self.session.wait_for_file(name, timeout):
            return ""
        return harness.wait_until(lambda: self.session.text(name), 5) or ""

    def press(self, key, text, what):
        """Presses `key` and checks that `text` is said after it."""
        count = len(self.session.utterances())
        self.session.keys(key)
        self.check(harness.wait_until(lambda: text in self.session.utterances()[count:], 30), what)

    def pitches(self):
        return [struct.unpack("<5H", p)[3] for k, p in self.session.frames() if k == "V" and len(p) == 10]

    def test_keys_at_the_prompt_in_review_mode_and_in_the_menu(self):
        session = self.session
        # At the prompt: each key once, Shift kept.
        session.line("echo aBc>K1.TXT")
        self.check(self.file("K1.TXT").strip() == "aBc", "typed line comes through once")
        session.line("echo Quorvant SAYS Hi!>K2.TXT")
        self.check(self.file("K2.TXT").strip() == "Quorvant SAYS Hi!", "shifted and unshifted keys mixed")
        session.line("DOSCHECK /S1")
        before = self.file("SCREEN1.TXT")
        self.check("C:\\>echo aBc>K1.TXT" in before, "the prompt screen holds the typed line")

        # Review mode on the Print Screen stand-in.
        self.press("ctrl+alt+p", "In screen review mode.", "Ctrl+Alt+P enters review mode")
        # The review cursor starts on the prompt row; above it the blank row
        # after the last command, which was DOSCHECK /S1.
        count = len(session.utterances())
        session.keys("Up")
        self.check(harness.wait_until(lambda: len(session.utterances()) > count, 20), "Up reads the row above")
        count = len(session.utterances())
        session.keys("Down")
        self.check(harness.wait_until(lambda: "C:\\> " in session.utterances()[count:], 20),
                   "Down reads the prompt row again")
        self.press("Escape", "Out of screen review mode.", "Esc leaves review mode")

        # The main menu on the hot key; P steps the pitch; 5 leaves.
        self.press("ctrl+alt+1", "In quorvant main.", "Ctrl+Alt+1 opens the main menu")
        pitch_row = session.screen_image(15, 1)
        voices = len(self.pitches())
        session.keys("p")
        self.check(harness.wait_until(lambda: 6 in self.pitches()[voices:], 20),
                   "P in the menu steps the pitch from 5 to 6 (voice frame)")
        self.check(harness.wait_until(lambda: session.screen_image(15, 1) != pitch_row, 10),
                   "P changes row 15 of the menu")
        self.press("5", "Out of quorvant main.", "5 leaves the menu")

        # Back at the prompt the interrupted program goes on where it was: the
        # screen as before, the typed line run once (not some earlier command),
        # and the machine still taking keys.
        session.line("DOSCHECK /S2")
        after = self.file("SCREEN2.TXT").splitlines()
        first = before.splitlines()
        restored = len(after) == len(first) and all(
            a == b for a, b in zip(after, first) if "DOSCHECK /S" not in a + b and a.strip() and b.strip())
        self.check("QUORVANT MAIN MENU." not in "".join(after) and "C:\\>echo aBc>K1.TXT" in "\n".join(after)
                   and restored, "the screen is restored after the menu")
        self.check("C:\\>DOSCHECK /S2" in "\n".join(after) and "ALREADY" not in "".join(after),
                   "the line typed after the menu runs, and only it")
        session.line("echo done>K3.TXT")
        self.check(self.file("K3.TXT").strip() == "done", "the prompt takes keys again")

        # A second time round: nothing a pop-up leaves behind adds up.
        self.press("ctrl+alt+1", "In quorvant main.", "the main menu opens a second time")
        self.press("5", "Out of quorvant main.", "5 leaves it again")
        session.line("echo again>K4.TXT")
        self.check(self.file("K4.TXT").strip() == "again", "the prompt takes keys after the second menu")

    @unittest.skipUnless(HIGH, "loaded high only with --high")
    def test_both_loaded_into_upper_memory(self):
        def conventional(name):
            return [line for line in self.file(name).splitlines() if "conventional" in line]
        before, after = conventional("MEM0.TXT"), conventional("MEM1.TXT")
        self.assertTrue(before)
        self.assertEqual(before, after, "conventional memory free before and after loading both")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
