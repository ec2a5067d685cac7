"""Tracking with real key events and the voice's frames as the only
output: FULLSCR.COM, a full-screen program writing straight into video memory,
run under QUORVANT /T. Down and Up speak the newly highlighted item and not its
neighbours; Right the character, Ctrl+Right the next word, Down the next line;
Enter on an item speaks its dialog once; the program's clock is never spoken
over and over; DIR and TYPE at DOSBox's own prompt are heard. After Alt+T in
review mode ("tracking off") the same keys speak nothing. It runs on DOSBox,
DOSBox-X (--dosbox-x) and FreeDOS (--machine qemu or dosbox): the prompt's DIR
and TYPE are those of the machine's own shell.

It also measures, over PRESSES presses of Down and Up, the time from the key
event to the first say frame of the item, and prints the median and the
worst (no timed assertion: the numbers are for the reader).

The program is loaded low: with tracking, the resident part may not fit
DOSBox's upper memory beside the driver.
"""

import os
import re
import statistics
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machines  # noqa: E402

ARGS, REST = machines.arguments()
WAIT = 30
ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
ITEMS = ["Open", "Save", "Print", "Settings", "Quit"]
PRESSES = 24
SAMPLE = b"Apples and pears.\r\nThe end.\r\n"


class Tracking(unittest.TestCase):
    def setUp(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "FULLSCR.COM")]
        self.session = machines.Session(ARGS, programs, ["SPEECH.COM > NUL", "QUORVANT.COM /T"],
                                        keyboard=True, stay=True, files={"SAMPLE.TXT": SAMPLE})
        self.addCleanup(self.session.close)
        self.assertIsNotNone(self.session.wait_for_utterance(ANNOUNCEMENT, 60),
                             self.session.dosbox_log())
        time.sleep(1.0)

    # ---- what was said

    def count(self):
        return len(self.session.listener.timed_frames())

    def says(self, after):
        return [(t, p.decode("cp437")) for t, k, p in self.session.listener.timed_frames()[after:]
                if k == "S" and p]

    def quiet(self, after, seconds=1.2, limit=WAIT):
        """The texts said after frame `after`, once nothing more came for `seconds`."""
        last, since = self.count(), time.monotonic()
        deadline = since + limit
        while time.monotonic() < deadline and time.monotonic() - since < seconds:
            time.sleep(0.05)
            if self.count() != last:
                last, since = self.count(), time.monotonic()
        return [text for _, text in self.says(after)]

    def press(self, *keys, seconds=1.2):
        """The keys, then what was said once quiet; and the key's time."""
        mark = self.count()
        pressed = time.monotonic()
        self.session.keys(*keys)
        return self.quiet(mark, seconds), mark, pressed

    def said_after(self, *keys, seconds=1.2):
        return self.press(*keys, seconds=seconds)[0]

    def start_program(self):
        mark = self.count()
        self.session.type_text("FULLSCR")
        self.session.keys("Return")
        said = self.quiet(mark, 2.0)
        self.assertIn("Open", said, said)
        return said

    # ---- the sessions

    def test_tracking_follows_a_full_screen_program_and_dos_output(self):
        first = self.start_program()
        # The menu: the newly highlighted item alone.
        self.assertEqual(self.said_after("Down"), ["Save"])
        self.assertEqual(self.said_after("Down"), ["Print"])
        self.assertEqual(self.said_after("Up"), ["Save"])
        # From key event to the first say frame, Down and Up in turn.
        delays = []
        selected = 1
        for n in range(PRESSES):
            key = "Down" if n % 2 == 0 else "Up"
            selected += 1 if key == "Down" else -1
            said, mark, pressed = self.press(key, seconds=0.8)
            self.assertEqual(said, [ITEMS[selected]], "press %d (%s)" % (n, key))
            delays.append(self.says(mark)[0][0] - pressed)
        print("%s: key press to first speech frame over %d presses: median %.0f ms, worst %.0f ms"
              % (ARGS.machine + (" (DOSBox-X)" if getattr(ARGS, "dosbox_x", False) else ""),
                 len(delays), 1000 * statistics.median(delays), 1000 * max(delays)),
              file=sys.stderr)
        # A dialog, once.
        dialog = self.said_after("Return", seconds=3.0)
        self.assertEqual(dialog, ["Save the changes?", "OK Cancel"])
        self.assertEqual(self.said_after("Escape"), [])
        # The text: the line, the character, the next word, the next line.
        self.assertEqual(self.said_after("Tab"), ["The quick brown fox"])
        self.assertEqual(self.said_after("Right"), ["h"])
        self.assertEqual(self.said_after("ctrl+Right"), ["quick"])
        self.assertEqual(self.said_after("ctrl+Right"), ["brown"])
        self.assertEqual(self.said_after("Down"), ["jumps over the lazy dog"])
        # The clock counts on the bottom row all the while: heard once at most,
        # with the program's first screen.
        mark = self.count()
        time.sleep(4.0)
        self.assertEqual(self.quiet(mark), [])
        clock = re.compile(r"^\d{5}$")
        everything = [text for _, text in self.says(0)]
        self.assertLessEqual(sum(1 for t in everything if clock.search(t.strip())), 1, everything)
        self.assertLessEqual(sum(1 for t in first if "F1 Help" in t), 1, first)
        self.said_after("q")

        # DOSBox's own shell writes DIR and TYPE into video memory itself;
        # FreeDOS's through the BIOS.
        mark = self.count()
        self.session.type_text("DIR")
        self.session.keys("Return")
        listing = " ".join(self.quiet(mark, 2.0))
        self.assertIn("SAMPLE", listing)
        self.assertIn("FULLSCR", listing)
        mark = self.count()
        self.session.type_text("TYPE SAMPLE.TXT")
        self.session.keys("Return")
        typed = " ".join(self.quiet(mark, 2.0))
        self.assertIn("Apples and pears.", typed)
        self.assertIn("The end.", typed)

    def test_with_tracking_off_the_same_keys_speak_nothing(self):
        said = len(self.session.utterances())
        self.session.keys("ctrl+alt+p")
        self.assertIsNotNone(self.session.wait_for_utterance("In screen review mode.", WAIT, said))
        time.sleep(1.0)
        said = len(self.session.utterances())
        self.session.keys("alt+t")
        self.assertIsNotNone(self.session.wait_for_utterance("tracking off", WAIT, said))
        self.session.keys("Escape")
        self.quiet(self.count())
        mark = self.count()
        self.session.type_text("FULLSCR")
        self.session.keys("Return")
        time.sleep(2.0)
        for keys in (["Down"], ["Up"], ["Return"], ["Escape"], ["Tab"], ["Right"], ["ctrl+Right"],
                     ["Down"], ["q"]):
            self.session.keys(*keys)
            time.sleep(0.6)
        self.session.type_text("DIR")
        self.session.keys("Return")
        self.assertEqual(self.quiet(mark, 2.0), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
