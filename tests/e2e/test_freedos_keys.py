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
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
import freedos_harness  # noqa: E402
from key_steps import ANNOUNCEMENT, HOLD, WAIT, WORDS, FeatureSteps, spoken_row  # noqa: E402

ARGS, REST = freedos_harness.arguments()
KNOWN_SCREEN = b"First line of the known screen.\r\nThe quick brown fox jumps.\r\n"
# Where a background run started from (the resident kit's record of it).
FROM_TICK, FROM_IDLE_CALL, FROM_KEY_WAIT = 1, 2, 4


def symbol_value(elf, name):
    for line in subprocess.run(["nm", elf], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        words = line.split()
        if len(words) == 3 and words[2] == name:
            return int(words[0], 16)
    raise AssertionError("no symbol %s in %s" % (name, elf))


class KeysOnFreeDOS(FeatureSteps, unittest.TestCase):
    def launch(self, autoexec, tools=(), files=None, stay=False, programs=()):
        everything = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
        everything += [os.path.join(ARGS.tools, name) for name in tools] + list(programs)
        self.session = freedos_harness.Session(
            ARGS, everything, ["SPEECH.COM > NUL", "QUORVANT.COM"] + autoexec,
            keyboard=True, files=files, stay=stay)
        self.addCleanup(self.session.close)
        self.expect(ANNOUNCEMENT)

    def start(self, autoexec, tools, files=None):
        self.launch(autoexec, tools, files)
        self.ready()

    def at_prompt(self):
        # The autoexec has run to its end: the shell waits at its prompt.
        self.assertTrue(self.session.wait_for_file("PROMPT.TXT", 60), "no prompt")
        self.assertTrue(self.session.wait_ticks(9, WAIT), "the guest's clock stood still")

    def known_screen(self):
        self.start(["cls", "type KNOWN.TXT", "WAITKEY.COM z1"], ["WAITKEY.COM"],
                   {"KNOWN.TXT": KNOWN_SCREEN})

    def test_menu_opened_and_left_with_key_5_puts_the_screen_back(self):
        self.known_screen()
        before = self.session.settled_screen_image(1, 2)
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

    def test_chatter_hears_the_shells_own_dir_and_type(self):
        self.launch(["echo ready> PROMPT.TXT"], files={"WORDS.TXT": WORDS}, stay=True)
        self.at_prompt()
        left = self.menu("c", "5")
        self.session.line("dir")
        self.expect_words("Directory of A:\\", left)
        self.expect_words("WORDS TXT", left)
        seen = self.mark()
        self.session.line("type words.txt")
        self.expect_words("A zebra crossing.", seen)

    def test_background_runs_at_the_idle_call_of_the_shells_key_wait(self):
        # Key echo is spoken by the background routine; typed at the prompt,
        # the keys are read by FreeDOS, which calls INT 28h while it waits.
        self.launch(["echo ready> PROMPT.TXT"], stay=True,
                   programs=[os.path.join(ARGS.dos, "DOSCHECK.COM")])
        self.at_prompt()
        left = self.menu("3", "5")
        self.session.keys("a", "b")
        self.expect("B", self.expect("ay", left))
        self.session.keys("BackSpace", "BackSpace")
        self.session.line("DOSCHECK /D")
        self.assertTrue(self.session.wait_for_file("DATA.BIN", WAIT), "DOSCHECK /D wrote nothing; said: %r%s" % (
            self.session.utterances()[left:], self.screen_shown()))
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
