"""The start-and-remove session of QUORVANT.COM with SPEECH.COM, the same on
every machine: the first start, two second starts (-U is not /U), removal
with /U, each with its exit code and its screen, then the driver checked by
DRVTEST.COM. No keys: everything runs from the autoexec. A machine's test
says how free memory is measured there and how one figure compares.
"""

import re
import struct

import dosbox_harness as harness

ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
ALREADY = "quorvant has already been installed!  Use control & Alt & 1 to popup the menu."
REMOVED = "quorvant has been removed from memory."


def voice(mode, tone, fourth, pitch, speed):
    return ("V", struct.pack("<5H", mode, tone, fourth, pitch, speed))


def autoexec(measure, first=()):
    """The session's lines; measure(n) gives the lines that note free memory
    as figure n: 0 before the driver, 1 after it, 2 with Quorvant resident,
    3 after its removal. `first`: lines before all of it."""
    return (list(first) + measure(0) + ["SPEECH.COM > NUL"] + measure(1)
            + harness.exit_code_lines("QUORVANT.COM", "RC1.TXT")
            + ["SCRDUMP.COM 1"] + measure(2) + ["copy QUORVANT.DAT STATE.BIN > NUL"]
            # Its console output goes through the BIOS: read it off the screen.
            + ["cls"] + harness.exit_code_lines("QUORVANT.COM", "RC2.TXT") + ["SCRDUMP.COM 2"]
            + ["cls"] + harness.exit_code_lines("QUORVANT.COM -U", "RC3.TXT") + ["SCRDUMP.COM 3"]
            + ["cls"] + harness.exit_code_lines("QUORVANT.COM /U", "RC4.TXT") + ["SCRDUMP.COM 4"]
            + ["TICKS.COM"] + measure(3) + ["DRVTEST.COM"])


class StartAndRemoveSteps:
    """The checks, for a unittest.TestCase of a machine that sets `session` up
    with `follow` and gives free(n), free memory figure n (see `autoexec`)."""

    @classmethod
    def follow(cls, session):
        cls.session = session
        cls.ended = session.wait_exit(timeout=150)
        harness.wait_until(lambda: session.utterances()[-1:] == ["End."], 10)
        cls.frames = session.frames()
        cls.said = harness.utterances(cls.frames)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def text(self, name):
        self.assertTrue(self.session.exists(name), name + " was not written")
        return self.session.text(name)

    def test_first_start_announces_the_hot_key_and_stays(self):
        self.assertTrue(self.ended, "the autoexec did not end; said: %r\n%s" % (
            self.said, self.session.dosbox_log()))
        self.assertEqual(self.text("RC1.TXT").strip(), "0")
        # The link's own first voice (tone 0), then the start-up voice, then the words.
        start = self.frames.index(("S", ANNOUNCEMENT.encode()))
        self.assertEqual(self.frames[:start + 1][-4:],
                         [("I", b""), voice(0, 0, 5, 5, 5), voice(0, 1, 5, 5, 5),
                          ("S", ANNOUNCEMENT.encode())])
        screen = self.text("SCREEN1.TXT").splitlines()
        self.assertIn("Version 2.08.", screen[1])
        self.assertEqual(screen[6].strip(), "Press Alt-Ctrl-1 to activate quorvant Menu.")
        self.assertNotEqual(self.free(2), self.free(1), "resident, it keeps memory")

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
        self.assertEqual(self.free(3), self.free(1))
        # DRVTEST, run after the removal, finds the driver's routine as it was loaded.
        self.assertIn("word_at_34 F3EB", self.text("DRVTEST.TXT"))

    def test_every_frame_was_well_formed(self):
        self.assertEqual(self.session.listener.errors(), [])
        self.assertTrue(self.said, "nothing was said")
        for text in self.said:
            self.assertIsNone(re.search(r"[\x00-\x1f]", text), text)
