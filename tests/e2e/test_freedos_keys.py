"""QUORVANT.COM on FreeDOS driven by real key events (QEMU's monitor, or
xdotool into DOSBox booting the floppy: --machine): the menu opened and left
with the screen put back, review mode by the real Print Screen key and by
Ctrl+Alt+P on a known screen, key echo, the scan line, chatter of the shell's
own DIR and TYPE, the dictionary saved and loaded again after /U, and the
background work run from FreeDOS's idle call (INT 28h), which DOSBox's own
DOS never makes.

Foreground programs: WAITKEY.COM reads keys through the BIOS until "z";
POPWAIT.COM waits until a pop-up held it still, then writes. At the shell's
prompt the keys are read by FreeDOS itself.
"""

import os
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
import freedos_harness  # noqa: E402

ARGS, REST = freedos_harness.arguments()
WAIT = 30
ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
REMOVED = "quorvant has been removed from memory."
KNOWN_SCREEN = b"First line of the known screen.\r\nThe quick brown fox jumps.\r\n"
WORDS = b"A zebra crossing.\r\n"
THREE_ROWS = b"First row.\r\nSecond row.\r\nThird row, before the change.\r\n"
# Keeps the menu open well past the 9 ticks after which POPWAIT takes a stop
# for a pop-up.
HOLD = object()
HOLD_SECONDS = 2.0
# Where a background run started from (the resident kit's record of it).
FROM_TICK, FROM_IDLE_CALL, FROM_KEY_WAIT = 1, 2, 4


def spoken_row(text):
    """An 80-column row as review mode or the scan line hands it on."""
    return " ".join(text.split()) + " "


def symbol_value(elf, name):
    for line in subprocess.run(["nm", elf], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        words = line.split()
        if len(words) == 3 and words[2] == name:
            return int(words[0], 16)
    raise AssertionError("no symbol %s in %s" % (name, elf))


class KeysOnFreeDOS(unittest.TestCase):
    def start(self, autoexec, tools=(), files=None, stay=False, programs=()):
        everything = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
        everything += [os.path.join(ARGS.tools, name) for name in tools] + list(programs)
        self.session = freedos_harness.Session(
            ARGS, everything, ["SPEECH.COM > NUL", "QUORVANT.COM"] + autoexec,
            keyboard=True, files=files, stay=stay)
        self.addCleanup(self.session.close)
        self.expect(ANNOUNCEMENT)

    def ready(self, n=1):
        self.assertTrue(self.session.wait_for_file("READY%d.TXT" % n, 60),
                        "the program never waited; said: %r" % self.session.utterances())

    def at_prompt(self):
        # The autoexec has run to its end: the shell waits at its prompt.
        self.assertTrue(self.session.wait_for_file("PROMPT.TXT", 60), "no prompt")
        time.sleep(0.5)

    def expect(self, text, after=0):
        index = self.session.wait_for_utterance(text, WAIT, after)
        self.assertIsNotNone(index, "%r not said after %d; said: %r%s" % (
            text, after, self.session.utterances(), self.screen_shown()))
        return index + 1

    def screen_shown(self):
        """The screen as text, for a failure's message, where the machine gives it."""
        if not hasattr(self.session, "screen"):
            return ""
        return "\nscreen:\n" + "\n".join(row.rstrip() for row in self.session.screen())

    def expect_words(self, words, after):
        """Waits until the utterances from `after` on, put together, hold `words`."""
        def heard():
            return words in " ".join(" ".join(self.session.utterances()[after:]).split())
        self.assertTrue(harness.wait_until(heard, WAIT), "%r not heard; said: %r" % (
            words, self.session.utterances()[after:]))

    def command(self, line):
        """A command typed at the shell's prompt."""
        self.session.type_text(line)
        self.session.keys("Return")

    def mark(self):
        return len(self.session.utterances())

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
                time.sleep(HOLD_SECONDS)
            else:
                self.session.keys(key)
        return self.expect("Out of quorvant main.", seen)

    def finish(self, name):
        """Ends WAITKEY.COM with z; returns the keys it read."""
        self.session.keys("z")
        self.assertTrue(self.session.wait_for_file(name, WAIT), "WAITKEY never got its z")
        return self.session.read(name)

    def known_screen(self):
        self.start(["cls", "type KNOWN.TXT", "WAITKEY.COM z1"], ["WAITKEY.COM"],
                   {"KNOWN.TXT": KNOWN_SCREEN})
        self.ready()

    def test_menu_opened_and_left_with_key_5_puts_the_screen_back(self):
        self.known_screen()
        before = self.session.screen_image(1, 2)
        self.assertTrue(before)
        self.session.keys("ctrl+alt+1")
        seen = self.expect("In quorvant main.")
        self.assertTrue(harness.wait_until(lambda: self.session.screen_image(1, 2) != before, WAIT),
                        "the menu never showed")
        self.session.keys("Escape", "9")          # only redraw the menu
        self.assertNotIn("Out of quorvant main.", self.session.utterances()[seen:])
        self.session.keys("5")
        self.expect("Out of quorvant main.", seen)
        self.assertTrue(harness.wait_until(lambda: self.session.screen_image(1, 2) == before, WAIT),
                        "the program's screen did not come back")
        self.assertEqual(self.finish("KEYS1.TXT"), b"z,")   # the menu took its keys

    def test_review_mode_reads_the_known_screen(self):
        # The real Print Screen key goes through the BIOS's own INT 5 call;
        # DOSBox's keyboard gives no Print Screen, so there only Ctrl+Alt+P.
        ways = ["ctrl+alt+p"] + (["Print"] if ARGS.machine == "qemu" else [])
        self.known_screen()
        for way in ways:
            with self.subTest(key=way):
                said = self.review("Up", enter=way)
                self.assertEqual(said, [spoken_row("The quick brown fox jumps.")])
        self.assertEqual(self.finish("KEYS1.TXT"), b"z,")   # review mode took Up and Esc

    def test_key_echo_names_the_keys_and_the_program_still_gets_them(self):
        self.start(["WAITKEY.COM z1"], ["WAITKEY.COM"])
        self.ready()
        self.review("e")
        seen = self.mark()
        self.session.keys("a", "bracketleft", "q")
        first = self.expect("ay", seen)
        second = self.expect("left brace", first)
        self.expect("Q", second)
        self.assertEqual(self.finish("KEYS1.TXT")[:6], b"a\x1e[\x1aq\x10")

    def test_scan_line_spoken_when_its_row_changes(self):
        self.start(["cls", "type THREE.TXT", "POPWAIT.COM v1", "WAITKEY.COM z2"],
                   ["POPWAIT.COM", "WAITKEY.COM"], {"THREE.TXT": THREE_ROWS})
        self.ready()
        left = self.menu("4", "3", "Return", HOLD, "5")
        first = self.expect(spoken_row("Third row, before the change."), left)
        self.assertTrue(self.session.wait_for_file("DONE1.TXT", WAIT))
        self.assertEqual(self.session.text("DONE1.TXT"), "ok")
        changed = self.expect(spoken_row("The scan line changed."), first)
        self.assertNotIn(spoken_row("Third row, before the change."),
                         self.session.utterances()[first:changed])
        self.ready(2)
        self.finish("KEYS2.TXT")

    # Open fault: in QEMU, FreeDOS now and then executes garbage in its HMA
    # kernel ("Invalid Opcode at FFFF A102") while the shell's DIR is spoken;
    # the cause is not found yet (docs/dos-build.md). Booted in DOSBox, the
    # same session runs.
    @unittest.skipIf(ARGS.machine == "qemu", "FreeDOS in QEMU: an open, intermittent crash during DIR")
    def test_chatter_hears_the_shells_own_dir_and_type(self):
        self.start(["echo ready> PROMPT.TXT"], files={"WORDS.TXT": WORDS}, stay=True)
        self.at_prompt()
        left = self.menu("c", "5")
        self.command("dir")
        self.expect_words("Directory of A:\\", left)
        self.expect_words("WORDS TXT", left)
        seen = self.mark()
        self.command("type words.txt")
        self.expect_words("A zebra crossing.", seen)

    def test_dictionary_saved_is_loaded_after_removal_and_a_new_start(self):
        self.start(["cls", "type WORDS.TXT", "WAITKEY.COM z1", "QUORVANT.COM /U", "TICKS.COM",
                    "copy QUORVANT.DIC SAVED.DIC > NUL", "QUORVANT.COM", "cls", "type WORDS.TXT",
                    "WAITKEY.COM z2"], ["WAITKEY.COM"], {"WORDS.TXT": WORDS})
        self.ready()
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
        self.assertEqual(self.review("Up"), [spoken_row(WORDS.decode())])
        self.assertEqual(self.review("d", "5", "Escape", "Up"), ["A <<~zeebrah>> crossing. "])
        self.finish("KEYS2.TXT")

    def test_background_runs_at_the_idle_call_of_the_shells_key_wait(self):
        # Key echo is spoken by the background routine; typed at the prompt,
        # the keys are read by FreeDOS, which calls INT 28h while it waits.
        self.start(["echo ready> PROMPT.TXT"], stay=True,
                   programs=[os.path.join(ARGS.dos, "DOSCHECK.COM")])
        self.at_prompt()
        left = self.menu("3", "5")
        self.session.keys("a", "b")
        self.expect("B", self.expect("ay", left))
        self.session.keys("BackSpace", "BackSpace")
        self.command("DOSCHECK /D")
        self.assertTrue(self.session.wait_for_file("DATA.BIN", WAIT), "DOSCHECK /D wrote nothing")
        data = harness.wait_until(lambda: len(self.session.read("DATA.BIN")) == 65536 and
                                  self.session.read("DATA.BIN"), WAIT)
        self.assertTrue(data, "DATA.BIN never whole")
        paths = data[symbol_value(ARGS.elf, "background_paths")]
        print("background runs started from: %s" % ", ".join(
            name for bit, name in ((FROM_TICK, "timer tick"), (FROM_IDLE_CALL, "INT 28h"),
                                   (FROM_KEY_WAIT, "BIOS key wait")) if paths & bit))
        self.assertTrue(paths & FROM_IDLE_CALL, "no background run from INT 28h (%d)" % paths)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
