"""QUORVANT.COM in DOSBox driven by real key events (xdotool into Xvfb): the
hot key menu left with key 5, with the program's screen put back, and review
mode on a known screen (Ctrl+Alt+P stands in for Print Screen in DOSBox).

A foreground program, WAITKEY.COM, reads keys through the BIOS the whole
time, as an ordinary program would; it ends on "z".
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()

KNOWN_SCREEN = b"First line of the known screen.\r\nThe quick brown fox jumps.\r\n"
WAIT = 30


class KeysIntoQuorvant(unittest.TestCase):
    def setUp(self):
        autoexec = ["@echo off", "SPEECH.COM > NUL", "QUORVANT.COM", "cls", "type KNOWN.TXT",
                    "WAITKEY.COM z1", "SCRDUMP.COM 1"]
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "WAITKEY.COM"), os.path.join(ARGS.tools, "SCRDUMP.COM")]
        self.session = harness.Session(ARGS, programs, autoexec, keyboard=True,
                                       files={"KNOWN.TXT": KNOWN_SCREEN})
        self.addCleanup(self.session.close)
        self.assertTrue(self.session.wait_for_file("READY1.TXT", 60), self.session.dosbox_log())

    def expect(self, text, after=0):
        index = self.session.wait_for_utterance(text, WAIT, after)
        self.assertIsNotNone(index, "%r not said; said: %r" % (text, self.session.utterances()))
        return index + 1

    def finish(self):
        """Ends the foreground program and returns its keys and the screen after it."""
        self.session.keys("z")
        self.assertTrue(self.session.wait_exit(WAIT), "WAITKEY never got its z")
        return self.session.read("KEYS1.TXT"), self.session.text("SCREEN1.TXT").splitlines()

    def open_and_leave_the_menu(self):
        self.session.keys("ctrl+alt+1")
        seen = self.expect("In quorvant main.")
        self.session.keys("Escape", "9")          # only redraw the menu
        self.session.keys("5")
        self.expect("Out of quorvant main.", seen)

    def test_hot_key_menu_opens_and_key_5_puts_the_screen_back(self):
        before = self.session.settled_screen_image(1, 2)  # the known lines; the cursor is below
        self.assertTrue(before)
        self.session.keys("ctrl+alt+1")
        seen = self.expect("In quorvant main.")
        self.assertTrue(harness.wait_until(lambda: self.session.screen_image(1, 2) != before, WAIT),
                        "the menu never showed")
        self.session.keys("Escape", "9")
        # Esc and 9 only redraw: the menu is still up and has said nothing more.
        self.assertNotIn("Out of quorvant main.", self.session.utterances()[seen:])
        self.session.keys("5")
        self.expect("Out of quorvant main.", seen)
        self.assertTrue(harness.wait_until(lambda: self.session.screen_image(1, 2) == before, WAIT),
                        "the program's screen did not come back")

    def test_after_the_menu_the_program_gets_only_its_own_keys(self):
        self.open_and_leave_the_menu()
        keys, screen = self.finish()
        self.assertEqual(keys, b"z,")             # the menu took Esc, 9 and 5
        self.assertEqual(screen[0].rstrip(), "First line of the known screen.")

    def test_review_mode_reads_the_known_screen(self):
        self.session.keys("ctrl+alt+p")
        seen = self.expect("In screen review mode.")
        self.session.keys("Up")                   # the row above the cursor
        line = harness.wait_until(lambda: self.session.utterances()[seen:], WAIT)
        self.assertTrue(line, "Up said nothing")
        self.assertIn("fox", " ".join(line).lower())
        self.session.keys("Escape")
        self.expect("Out of screen review mode.", seen)
        keys, _ = self.finish()
        self.assertEqual(keys, b"z,")             # review mode took Up and Esc


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
