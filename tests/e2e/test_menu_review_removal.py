"""One user's session with real key events and the voice's frames: the menu
opened, F2 (the active window) and 5 to leave it; review mode with Up and
Down speaking rows, a reading stopped by a key, Esc leaving; then
`QUORVANT /U` giving back the memory. Written for any DOSBox (--dosbox-x
for DOSBox-X); the host end answers as a voice does, taking its time over
each character, so that a reading is still going when the key comes.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
from key_steps import ANNOUNCEMENT, REMOVED, WAIT, spoken_row  # noqa: E402
from test_quorvant_start import free_memory  # noqa: E402

ARGS, REST = harness.arguments()
SECONDS_A_CHARACTER = 0.06
ROWS = ["Row %02d of the text that review mode reads aloud, line by line." % n for n in range(1, 11)]
TEXT = "".join(row + "\r\n" for row in ROWS).encode()


class MenuReviewRemoval(unittest.TestCase):
    def setUp(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "WAITKEY.COM")]
        autoexec = ["@echo off", "set QVRC=0", "SPEECH.COM > NUL", "mem > MEM1.TXT", "QUORVANT.COM",
                    "cls", "type TEXT.TXT", "WAITKEY.COM z1", "QUORVANT.COM /U > NUL",
                    "mem > MEM2.TXT"]
        self.session = harness.Session(ARGS, programs, autoexec, keyboard=True,
                                       files={"TEXT.TXT": TEXT}, answer=SECONDS_A_CHARACTER)
        self.addCleanup(self.session.close)
        self.assertTrue(self.session.wait_for_file("READY1.TXT", 60), self.session.dosbox_log())

    def expect(self, text, after=0):
        index = self.session.wait_for_utterance(text, WAIT, after)
        self.assertIsNotNone(index, "%r not said after %d; said: %r" % (
            text, after, self.session.utterances()))
        return index + 1

    def frame(self, kind, after):
        """Waits for a frame of `kind` after the first `after`; returns its index."""
        def seen():
            frames = self.session.frames()
            return next((i for i in range(after, len(frames)) if frames[i][0] == kind), None)
        found = harness.wait_until(lambda: seen() is not None, WAIT)
        self.assertTrue(found, "no %s frame after %d: %r" % (kind, after, self.session.frames()[after:]))
        return seen()

    def rows_said(self, after):
        return [t for t in self.session.utterances()[after:] if t.startswith("Row")]

    def test_menu_review_and_removal(self):
        seen = self.expect(ANNOUNCEMENT)
        self.session.keys("ctrl+alt+1")
        seen = self.expect("In quorvant main.", seen)
        self.session.keys("F2")
        seen = self.expect("Active Window Now=2", seen)
        self.session.keys("5")
        seen = self.expect("Out of quorvant main.", seen)

        self.session.keys("ctrl+alt+p")
        seen = self.expect("In screen review mode.", seen)
        harness.wait_for_quiet(self.session)
        mark = len(self.session.utterances())
        self.session.keys("Up")                   # the last row of the text
        self.assertTrue(harness.wait_until(lambda: self.rows_said(mark), WAIT), "Up said no row")
        self.assertEqual(self.rows_said(mark)[0], spoken_row(ROWS[-1]))
        harness.wait_for_quiet(self.session)
        mark = len(self.session.utterances())
        self.session.keys("Up", "Down")
        self.assertTrue(harness.wait_until(lambda: len(self.rows_said(mark)) >= 2, WAIT),
                        "Up and Down said %r" % self.session.utterances()[mark:])
        self.assertEqual(self.rows_said(mark)[-1], spoken_row(ROWS[-1]))

        # A reading from the top, stopped by a key in its first row.
        harness.wait_for_quiet(self.session)
        self.session.keys("Prior")
        harness.wait_for_quiet(self.session)
        mark = len(self.session.frames())
        self.session.keys("r")
        self.assertTrue(harness.wait_until(lambda: self.rows_said(len(self.session.utterances()) - 1)
                                           or spoken_row(ROWS[0]) in self.session.utterances(), WAIT))
        time.sleep(1.0)                           # inside the row (about 3.7 s of speech)
        self.session.keys("Escape")
        self.frame("X", mark)                     # the stop
        harness.wait_for_quiet(self.session)
        mark = len(self.session.utterances())
        self.session.keys("Escape")
        self.expect("Out of screen review mode.", mark)
        self.assertEqual([t for t in self.session.utterances()[mark:] if t.startswith("Row")], [])

        self.session.keys("z")
        self.assertTrue(self.session.wait_for_file("KEYS1.TXT", WAIT), "WAITKEY never got its z")
        self.assertEqual(self.session.read("KEYS1.TXT"), b"z,", "the program got only its z")
        self.expect(REMOVED, seen)
        self.assertTrue(self.session.wait_for_file("MEM2.TXT", WAIT))
        self.assertTrue(self.session.wait_exit(WAIT))
        before = free_memory(self.session.text("MEM1.TXT"))
        self.assertIsNotNone(before)
        self.assertEqual(free_memory(self.session.text("MEM2.TXT")), before)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
