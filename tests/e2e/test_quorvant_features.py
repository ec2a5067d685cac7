"""QUORVANT.COM's features in DOSBox, switched on by real key events: key
echo (review mode's E, and the main menu's 3), the dictionary saved to and
loaded from \\QUORVANT.DIC through review mode's D, chatter (menu C) hearing
a program write through the BIOS, and the scan line (menu 4) spoken when a
program changes its row in video memory.

The programs after the menu (POPWAIT.COM) take no keys: they wait until a
pop-up has held them still and then write.
"""

import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()
WAIT = 30
ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
REMOVED = "quorvant has been removed from memory."
WORDS = b"A zebra crossing.\r\n"
# Keeps the menu open about four times the 9 ticks after which POPWAIT takes a
# stop for a pop-up.
HOLD = object()
HOLD_SECONDS = 2.0
THREE_ROWS = b"First row.\r\nSecond row.\r\nThird row, before the change.\r\n"


def spoken_row(text):
    """An 80-column row as review mode or the scan line hands it on."""
    return " ".join(text.split()) + " "


class Features(unittest.TestCase):
    def start(self, autoexec, tools, files=None):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
        programs += [os.path.join(ARGS.tools, name) for name in tools]
        self.session = harness.Session(ARGS, programs,
                                       ["@echo off", "SPEECH.COM > NUL", "QUORVANT.COM"] + autoexec,
                                       keyboard=True, files=files)
        self.addCleanup(self.session.close)
        self.assertTrue(self.session.wait_for_file("READY1.TXT", 60), self.session.dosbox_log())

    def expect(self, text, after=0):
        index = self.session.wait_for_utterance(text, WAIT, after)
        self.assertIsNotNone(index, "%r not said after %d; said: %r" % (
            text, after, self.session.utterances()))
        return index + 1

    def mark(self):
        return len(self.session.utterances())

    def review(self, *keys):
        """Review mode, `keys` in it, Esc; returns the utterances between."""
        seen = self.mark()
        self.session.keys("ctrl+alt+p")
        seen = self.expect("In screen review mode.", seen)
        self.session.keys(*keys)
        harness.wait_for_quiet(self.session)   # then Esc: see wait_for_quiet
        self.session.keys("Escape")
        left = self.expect("Out of screen review mode.", seen)
        return self.session.utterances()[seen:left - 1]

    def menu(self, *keys):
        """The main menu, `keys` in it (HOLD: the menu stays open a while)."""
        seen = self.mark()
        self.session.keys("ctrl+alt+1")
        seen = self.expect("In quorvant main.", seen)
        for key in keys:
            if key is HOLD:
                time.sleep(HOLD_SECONDS)
            else:
                self.session.keys(key)
        return self.expect("Out of quorvant main.", seen)

    def finish(self, name):
        """Ends WAITKEY.COM with z; returns the keys it read."""
        self.session.keys("z")
        self.assertTrue(self.session.wait_for_file(name, WAIT), "WAITKEY never got its z")
        return self.session.read(name)

    def test_key_echo_switched_on_in_review_mode_names_the_keys_typed(self):
        self.start(["WAITKEY.COM z1"], ["WAITKEY.COM"])
        self.review("e")
        seen = self.mark()
        self.session.keys("a", "bracketleft", "q")
        first = self.expect("ay", seen)
        second = self.expect("left brace", first)
        self.expect("Q", second)
        keys = self.finish("KEYS1.TXT")
        self.assertEqual(keys[:6], b"a\x1e[\x1aq\x10")   # the program still got them

    def test_dictionary_saved_through_review_mode_is_loaded_after_a_new_start(self):
        self.start(["cls", "type WORDS.TXT", "WAITKEY.COM z1", "QUORVANT.COM /U", "TICKS.COM",
                    "copy QUORVANT.DIC SAVED.DIC > NUL", "QUORVANT.COM", "cls", "type WORDS.TXT",
                    "WAITKEY.COM z2"], ["WAITKEY.COM"], {"WORDS.TXT": WORDS})
        # D: the editor; 1 adds zebra as "zeebrah", 4 saves, Esc leaves it.
        self.review("d", "1", "z", "e", "b", "r", "a", "Return",
                    "z", "e", "e", "b", "r", "a", "h", "Return", "4", "Escape")
        self.finish("KEYS1.TXT")
        self.assertTrue(self.session.wait_for_file("READY2.TXT", 60), "Quorvant did not start again")
        self.expect(REMOVED)
        saved = self.session.read("SAVED.DIC")
        self.assertEqual(len(saved), 14250)
        word, phonetic = struct.unpack("21p36p", saved[:57])
        self.assertEqual((word, phonetic), (b"zebra", b"zeebrah"))
        self.assertEqual([saved[57 * i] for i in range(1, 250)], [0] * 249)
        # The new start begins with an empty dictionary; D 5 loads the file.
        before = self.review("Up")
        self.assertEqual(before, [spoken_row(WORDS.decode())])
        after = self.review("d", "5", "Escape", "Up")
        self.assertEqual(after, ["A <<~zeebrah>> crossing. "])
        self.finish("KEYS2.TXT")

    def test_chatter_switched_on_in_the_menu_hears_bios_writes(self):
        self.start(["POPWAIT.COM b1", "WAITKEY.COM z2"], ["POPWAIT.COM", "WAITKEY.COM"])
        # POPWAIT writes only after a pop-up has held it still for 9 ticks
        # (half a second); C and 5 alone leave the menu sooner than that.
        left = self.menu("c", HOLD, "5")
        self.assertTrue(self.session.wait_for_file("DONE1.TXT", WAIT),
                        "POPWAIT did not end; said: %r" % self.session.utterances())
        self.assertEqual(self.session.text("DONE1.TXT"), "ok")
        # Spoken at the full stop, from inside the program's own BIOS call.
        self.expect("Written through the BIOS.", left)

    def test_scan_line_set_in_the_menu_is_spoken_when_its_row_changes(self):
        self.start(["cls", "type THREE.TXT", "POPWAIT.COM v1", "WAITKEY.COM z2"],
                   ["POPWAIT.COM", "WAITKEY.COM"], {"THREE.TXT": THREE_ROWS})
        left = self.menu("4", "3", "Return", "5")
        first = self.expect(spoken_row("Third row, before the change."), left)
        self.assertTrue(self.session.wait_for_file("DONE1.TXT", WAIT))
        self.assertEqual(self.session.text("DONE1.TXT"), "ok")
        changed = self.expect(spoken_row("The scan line changed."), first)
        # An unchanged row is not spoken again.
        self.assertNotIn(spoken_row("Third row, before the change."),
                         self.session.utterances()[first:changed])

    def test_key_echo_switched_on_in_the_menu_names_the_keys_typed(self):
        self.start(["WAITKEY.COM z1"], ["WAITKEY.COM"])
        left = self.menu("3", "5")
        self.session.keys("a")
        self.expect("ay", left)
        keys = self.finish("KEYS1.TXT")
        self.assertEqual(keys[:2], b"a\x1e")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
