"""The steps of a key session with SPEECH.COM and QUORVANT.COM resident, the
same on every machine (DOSBox, FreeDOS in QEMU or booted in DOSBox): wait for
a say, review mode and the main menu with keys in them, the foreground
program ended; and the feature sessions whose steps are the same everywhere.

A foreground program, WAITKEY.COM, reads keys through the BIOS until "z"
(writing READYn.TXT when it starts waiting, KEYSn.TXT at the end); POPWAIT.COM
takes no keys: it waits until a pop-up has held it still, then writes.
"""

import os
import struct

import dosbox_harness as harness

WAIT = 30
ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
REMOVED = "quorvant has been removed from memory."
WORDS = b"A zebra crossing.\r\n"
THREE_ROWS = b"First row.\r\nSecond row.\r\nThird row, before the change.\r\n"
# Keeps the menu open four times the 9 ticks after which POPWAIT takes a stop
# for a pop-up, counted on the guest's own clock: under load the guest runs
# slower than the host, and QEMU's counted time by instructions.
HOLD = object()
HOLD_TICKS = 36


def spoken_row(text):
    """An 80-column row as review mode or the scan line hands it on."""
    return " ".join(text.split()) + " "


class KeySteps:
    """For a unittest.TestCase whose `session` is running."""

    def expect(self, text, after=0):
        index = self.session.wait_for_utterance(text, WAIT, after)
        self.assertIsNotNone(index, "%r not said after %d; said: %r%s" % (
            text, after, self.session.utterances(), self.screen_shown()))
        return index + 1

    def screen_shown(self):
        """The screen as text, for a failure's message, where the machine gives
        it; where it gives pixels only, a screenshot kept in the session's
        folder (with --keep)."""
        if hasattr(self.session, "screen"):
            return "\nscreen:\n" + "\n".join(row.rstrip() for row in self.session.screen())
        if hasattr(self.session, "screenshot") and self.session.args.keep:
            name = os.path.join(self.session.folder, "failure-%d.png" % self.mark())
            self.session.screenshot(name)
            return "\nscreen: " + name
        return ""

    def expect_words(self, words, after):
        """Waits until the utterances from `after` on, put together, hold `words`."""
        def heard():
            return words in " ".join(" ".join(self.session.utterances()[after:]).split())
        self.assertTrue(harness.wait_until(heard, WAIT), "%r not heard; said: %r%s" % (
            words, self.session.utterances()[after:], self.screen_shown()))

    def mark(self):
        return len(self.session.utterances())

    def ready(self, n=1):
        """Waits until WAITKEY.COM (the n-th) waits for keys."""
        self.assertTrue(self.session.wait_for_file("READY%d.TXT" % n, 60),
                        "the program never waited; said: %r" % self.session.utterances())

    def review(self, *keys, enter="ctrl+alt+p"):
        """Review mode, `keys` in it, Esc; returns the utterances between."""
        seen = self.mark()
        self.session.keys(enter)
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
                self.assertTrue(self.session.wait_ticks(HOLD_TICKS, WAIT),
                                "the guest's clock stood still in the menu")
            else:
                self.session.keys(key)
        return self.expect("Out of quorvant main.", seen)

    def finish(self, name):
        """Ends WAITKEY.COM with z; returns the keys it read."""
        self.session.keys("z")
        self.assertTrue(self.session.wait_for_file(name, WAIT), "WAITKEY never got its z")
        return self.session.read(name)


class FeatureSteps(KeySteps):
    """Features switched on by keys, the same on every machine. The machine's
    test gives start(autoexec, tools, files): a session with both programs
    resident, running `autoexec` and the DOS `tools` of the e2e suite, that
    returns once the first WAITKEY.COM waits."""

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
        self.ready(2)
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

    def test_scan_line_set_in_the_menu_is_spoken_when_its_row_changes(self):
        self.start(["cls", "type THREE.TXT", "POPWAIT.COM v1", "WAITKEY.COM z2"],
                   ["POPWAIT.COM", "WAITKEY.COM"], {"THREE.TXT": THREE_ROWS})
        left = self.menu("4", "3", "Return", HOLD, "5")
        first = self.expect(spoken_row("Third row, before the change."), left)
        self.assertTrue(self.session.wait_for_file("DONE1.TXT", WAIT))
        self.assertEqual(self.session.text("DONE1.TXT"), "ok")
        changed = self.expect(spoken_row("The scan line changed."), first)
        # An unchanged row is not spoken again.
        self.assertNotIn(spoken_row("Third row, before the change."),
                         self.session.utterances()[first:changed])
        self.ready(2)
        self.finish("KEYS2.TXT")
