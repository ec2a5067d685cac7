"""QUORVANT.COM in DOSBox with SPEECH.COM: first start, second starts and
their exit codes, removal with /U, the state file and the INT 7Eh patch.
No keys are typed: everything runs from the autoexec.
"""

import os
import re
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()

ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
ALREADY = "quorvant has already been installed!  Use control & Alt & 1 to popup the menu."
REMOVED = "quorvant has been removed from memory."


def voice(mode, tone, fourth, pitch, speed):
    return ("V", struct.pack("<5H", mode, tone, fourth, pitch, speed))


def free_memory(text):
    """The free conventional memory line of `mem`."""
    for line in text.splitlines():
        if "conventional" in line.lower():
            return line.strip()
    return None


class StartAndRemove(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The exit codes are gathered in a shell variable, which takes 11
        # paragraphs of the shell's environment: made first, so that it is in
        # place before memory is measured.
        autoexec = (["set QVRC=0", "mem > MEM0.TXT", "SPEECH.COM > NUL", "mem > MEM1.TXT"]
                    + harness.exit_code_lines("QUORVANT.COM", "RC1.TXT")
                    + ["SCRDUMP.COM 1", "mem > MEM2.TXT", "copy QUORVANT.DAT STATE.BIN > NUL"]
                    # Its console output goes through the BIOS: read it off the screen.
                    + ["cls"] + harness.exit_code_lines("QUORVANT.COM", "RC2.TXT") + ["SCRDUMP.COM 2"]
                    + ["cls"] + harness.exit_code_lines("QUORVANT.COM -U", "RC3.TXT") + ["SCRDUMP.COM 3"]
                    + ["cls"] + harness.exit_code_lines("QUORVANT.COM /U", "RC4.TXT") + ["SCRDUMP.COM 4"]
                    + ["TICKS.COM", "mem > MEM3.TXT", "DRVTEST.COM"])
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "SCRDUMP.COM"), os.path.join(ARGS.tools, "DRVTEST.COM")]
        cls.session = harness.Session(ARGS, programs, autoexec)
        cls.ended = cls.session.wait_exit(timeout=150)
        harness.wait_until(lambda: cls.session.utterances()[-1:] == ["End."], 10)
        cls.frames = cls.session.frames()
        cls.said = harness.utterances(cls.frames)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def text(self, name):
        self.assertTrue(os.path.exists(self.session.path(name)), name + " was not written")
        return self.session.text(name)

    def test_first_start_announces_the_hot_key_and_stays(self):
        self.assertTrue(self.ended, self.session.dosbox_log())
        self.assertEqual(self.text("RC1.TXT").strip(), "0")
        # The link's own first voice (tone 0), then the start-up voice, then the words.
        start = self.frames.index(("S", ANNOUNCEMENT.encode()))
        self.assertEqual(self.frames[:start + 1][-4:],
                         [("I", b""), voice(0, 0, 5, 5, 5), voice(0, 1, 5, 5, 5),
                          ("S", ANNOUNCEMENT.encode())])
        screen = self.text("SCREEN1.TXT").splitlines()
        self.assertIn("Version 2.08.", screen[1])
        self.assertEqual(screen[6].strip(), "Press Alt-Ctrl-1 to activate quorvant Menu.")
        self.assertNotEqual(free_memory(self.text("MEM2.TXT")), free_memory(self.text("MEM1.TXT")))

    def test_state_record_holds_the_patched_routine_of_the_driver(self):
        record = self.session.read("STATE.BIN")
        self.assertEqual(len(record), 20)
        id_number, _, _, _, _, _, _, segment, offset, saved = struct.unpack("<h9H", record)
        self.assertNotEqual(id_number, -1)
        self.assertNotEqual(segment, 0)
        self.assertEqual(saved, 0xF3EB)   # the driver's "no key" jump, as loaded

    def test_second_starts_say_already_installed(self):
        for output, code in (("SCREEN2.TXT", "RC2.TXT"), ("SCREEN3.TXT", "RC3.TXT")):
            with self.subTest(output=output):
                lines = [line.rstrip() for line in self.text(output).splitlines()]
                self.assertIn("QUORVANT HAS ALREADY BEEN INSTALLED!", lines)
                self.assertIn("  Use ALT-CTRL-1 to PopUp the MENU.", lines)
                self.assertEqual(self.text(code).strip(), "1")
        self.assertEqual(self.said.count(ALREADY), 2)

    def test_removal_gives_back_memory_and_the_patched_word(self):
        self.assertEqual(self.text("RC4.TXT").strip(), "1")
        self.assertNotIn("ALREADY", self.text("SCREEN4.TXT"))
        self.assertIn(REMOVED, self.said)
        self.assertEqual(free_memory(self.text("MEM3.TXT")), free_memory(self.text("MEM1.TXT")))
        # DRVTEST, run after the removal, finds the driver's routine as it was loaded.
        self.assertIn("word_at_34 F3EB", self.text("DRVTEST.TXT"))

    def test_every_frame_was_well_formed(self):
        self.assertEqual(self.session.listener.errors(), [])
        self.assertTrue(self.said, "nothing was said")
        for text in self.said:
            self.assertIsNone(re.search(r"[\x00-\x1f]", text), text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
