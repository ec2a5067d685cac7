"""A foreground program that uses expanded memory itself must find its own
pages mapped as it left them at every timer tick, whatever QUORVANT.COM does
with the same manager meanwhile.

EMSCHK.COM maps four pages of its own into the page frame, marks each and
reads the marks from the frame at every tick (before and after the handlers
under its own) and in its main loop. With SPEECH.COM and QUORVANT.COM
resident, real key events (xdotool into DOSBox) go through review mode (Up,
Right, Down, Up, Ins, Esc), then the main menu's dictionary editor: a word
added, the dictionary saved, the word deleted, the file loaded (so the word
comes back only through the file), the editor and the menu left; review
mode then reads the word by its new pronunciation. Then "z" ends EMSCHK,
which reports the ticks it checked and how many found a page not as left.

Run with the tables in expanded memory (xms=false: each use of a table maps
a page of Quorvant's own into the frame) and with DOSBox's default (the
tables in extended memory; the manager there all the same). The check's
teeth: EMSCHK x spoils its own mapping for a while, alone, and must see it;
without a manager it says so.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
from key_steps import ANNOUNCEMENT, HOLD, WAIT, WORDS, KeySteps, spoken_row  # noqa: E402

ARGS, REST = harness.arguments()
EXPANDED_ONLY = {"dos": {"xms": "false", "ems": "true"}}
# The session of keys lasts more of the BIOS's ticks than this.
LEAST_TICKS = 200
# EMSCHK f: the timer 64 times as fast, every 64th tick passed on.
FAST = 64
# EMSCHK x: physical page 0 holds logical page 1 from tick 36 to tick 72.
SPOILED_TICKS = 36


def report(text):
    """EMSCHK's report as {words: number} and how it ended."""
    counts, ending = {}, None
    for line in text.splitlines():
        words, _, number = line.rpartition(" ")
        if number.isdigit():
            counts[words] = int(number)
        elif line.strip():
            ending = line.strip()
    return counts, ending


class EmsCheckSteps:
    """For a unittest.TestCase: EMSCHK.COM started in `session`, ended by z."""

    def start_checking(self, programs, autoexec, settings, files=None):
        tools = [os.path.join(ARGS.tools, "EMSCHK.COM")]
        self.session = harness.Session(ARGS, programs + tools, autoexec, keyboard=True,
                                       clock=True, settings=settings, files=files)
        self.addCleanup(self.session.close)

    def checking(self):
        """Waits until EMSCHK checks; returns the guest's tick count then."""
        self.assertTrue(self.session.wait_for_file("EMSRDY.TXT", 60),
                        "EMSCHK never checked: %s" % self.ending_text())
        self.assertTrue(harness.wait_until(lambda: self.session.guest_ticks() is not None, WAIT),
                        "the guest's clock never came")
        return self.session.guest_ticks()

    def ending_text(self):
        if self.session.exists("EMSCHK.TXT"):
            return self.session.text("EMSCHK.TXT")
        return self.session.dosbox_log()[-500:]

    def stop_checking(self, began):
        """Ends EMSCHK with z; its counts, and the ticks the host saw pass."""
        elapsed = self.session.guest_ticks() - began
        self.session.keys("z")
        text = harness.wait_until(lambda: self.session.exists("EMSCHK.TXT") and
                                  "ended by" in self.session.text("EMSCHK.TXT") and
                                  self.session.text("EMSCHK.TXT"), WAIT, 0.2)
        self.assertTrue(text, "EMSCHK wrote no report")
        counts, ending = report(text)
        self.assertEqual(ending, "ended by key")
        return counts, elapsed


class EmsForeground(EmsCheckSteps, KeySteps, unittest.TestCase):
    settings = EXPANDED_ONLY
    argument, ticks_per_tick = "", 1

    def test_own_pages_stay_mapped_through_review_menu_and_dictionary(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
        self.start_checking(programs, ["@echo off", "SPEECH.COM > NUL", "QUORVANT.COM", "cls",
                                       "type WORDS.TXT", "EMSCHK.COM " + self.argument],
                            self.settings, {"WORDS.TXT": WORDS})
        self.expect(ANNOUNCEMENT)
        began = self.checking()
        row = spoken_row(WORDS.decode())

        # The row above, its first word, the empty row, the row above again
        # and Ins repeating it.
        read = self.review("Up", "Right", "Down", "Up", "Insert")
        self.assertEqual(read, [row, "A", " ", row, row])

        # The menu's dictionary editor (2): 1 adds zebra as zeebrah, 3 views
        # the entries (N, B, Esc), 4 saves, 2 deletes the word again, 5 loads
        # the file back; Esc, the menu held open a while, 5 leaves it.
        self.menu("2", "1", "z", "e", "b", "r", "a", "Return", "z", "e", "e", "b", "r", "a", "h",
                  "Return", "3", "n", "b", "Escape", "4", "2", "z", "e", "b", "r", "a", "Return",
                  "5", "Escape", HOLD, "5")
        self.assertTrue(self.session.exists("QUORVANT.DIC"), "the dictionary was not saved")
        replaced = "A <<~zeebrah>> crossing. "
        read = self.review("Up", "Right", "Right", "Down", "Up", "Insert")
        self.assertEqual(read, [replaced, "A", "<<~zeebrah>>", " ", replaced, replaced])

        counts, elapsed = self.stop_checking(began)
        print("%s: %r over %d ticks seen by the host" % (type(self).__name__, counts, elapsed))
        self.assertGreater(counts["ticks"], LEAST_TICKS * self.ticks_per_tick)
        self.assertGreaterEqual(counts["ticks"], elapsed * self.ticks_per_tick,
                                "ticks went by unchecked")
        self.assertGreater(counts["loops"], 0)
        self.assertEqual((counts["wrong"], counts["wrong in loop"]), (0, 0))


class EmsForegroundFastTimer(EmsForeground):
    argument, ticks_per_tick = "f", FAST


class EmsForegroundWithTablesInExtendedMemory(EmsForeground):
    settings = None   # DOSBox's defaults: XMS and EMS; the tables go to XMS
    argument, ticks_per_tick = "f", FAST


class EmsCheckAlone(EmsCheckSteps, unittest.TestCase):
    def test_a_spoiled_mapping_is_seen_at_every_tick_it_lasts(self):
        self.start_checking([], ["EMSCHK.COM x"], EXPANDED_ONLY)
        began = self.checking()
        self.assertTrue(self.session.wait_ticks(4 * SPOILED_TICKS, WAIT), "the guest's clock stopped")
        counts, _ = self.stop_checking(began)
        print("spoiled: %r" % counts)
        # The main loop spoils and mends the mapping; a tick may land on
        # either side of it.
        self.assertLessEqual(abs(counts["wrong"] - SPOILED_TICKS), 1)
        self.assertEqual(counts["wrong on entry"], counts["wrong"])
        self.assertGreater(counts["wrong in loop"], 0)
        self.assertGreater(counts["loops"], counts["wrong in loop"])

    def test_without_a_manager_it_says_so(self):
        self.start_checking([], ["EMSCHK.COM"], {"dos": {"ems": "false"}})
        self.assertTrue(self.session.wait_for_file("EMSCHK.TXT", 60), self.session.dosbox_log())
        self.assertEqual(harness.wait_until(lambda: self.session.text("EMSCHK.TXT"), WAIT),
                         "no ems\n")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
