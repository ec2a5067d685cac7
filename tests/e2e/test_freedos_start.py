"""QUORVANT.COM on FreeDOS (in QEMU, or booted in DOSBox: --machine) with
SPEECH.COM: first start, second starts and their exit codes, removal with /U
giving back all memory and the driver's patched word. No keys: everything
runs from the autoexec. FreeDOS has no MEM: FREEMEM.COM reads free memory.
"""

import os
import re
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
import freedos_harness  # noqa: E402

ARGS, REST = freedos_harness.arguments()

ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
ALREADY = "quorvant has already been installed!  Use control & Alt & 1 to popup the menu."
REMOVED = "quorvant has been removed from memory."


def voice(mode, tone, fourth, pitch, speed):
    return ("V", struct.pack("<5H", mode, tone, fourth, pitch, speed))


class StartAndRemove(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        autoexec = (["FREEMEM.COM 0", "SPEECH.COM > NUL", "FREEMEM.COM 1"]
                    + harness.exit_code_lines("QUORVANT.COM", "RC1.TXT")
                    + ["SCRDUMP.COM 1", "FREEMEM.COM 2", "copy QUORVANT.DAT STATE.BIN > NUL"]
                    + ["cls"] + harness.exit_code_lines("QUORVANT.COM", "RC2.TXT") + ["SCRDUMP.COM 2"]
                    + ["cls"] + harness.exit_code_lines("QUORVANT.COM -U", "RC3.TXT") + ["SCRDUMP.COM 3"]
                    + ["cls"] + harness.exit_code_lines("QUORVANT.COM /U", "RC4.TXT") + ["SCRDUMP.COM 4"]
                    + ["TICKS.COM", "FREEMEM.COM 3", "DRVTEST.COM"])
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "SCRDUMP.COM"), os.path.join(ARGS.tools, "DRVTEST.COM"),
                    os.path.join(ARGS.tools, "FREEMEM.COM")]
        cls.session = freedos_harness.Session(ARGS, programs, autoexec)
        cls.ended = cls.session.wait_exit(timeout=150)
        harness.wait_until(lambda: cls.session.utterances()[-1:] == ["End."], 10)
        cls.frames = cls.session.frames()
        cls.said = harness.utterances(cls.frames)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def text(self, name):
        self.assertTrue(self.session.exists(name), name + " was not written")
        return self.session.text(name)

    def free(self, n):
        return int(self.text("FREE%d.TXT" % n))

    def test_first_start_announces_the_hot_key_and_stays(self):
        self.assertTrue(self.ended, "the autoexec did not end; said: %r" % self.said)
        self.assertEqual(self.text("RC1.TXT").strip(), "0")
        start = self.frames.index(("S", ANNOUNCEMENT.encode()))
        self.assertEqual(self.frames[:start + 1][-4:],
                         [("I", b""), voice(0, 0, 5, 5, 5), voice(0, 1, 5, 5, 5),
                          ("S", ANNOUNCEMENT.encode())])
        screen = self.text("SCREEN1.TXT").splitlines()
        self.assertIn("Version 2.08.", screen[1])
        self.assertEqual(screen[6].strip(), "Press Alt-Ctrl-1 to activate quorvant Menu.")
        # Resident: its block and the PSP, no more than the program says it keeps.
        kept = self.free(1) - self.free(2)
        self.assertGreater(kept, 0)
        self.assertLess(kept, 80 * 1024)

    def test_state_record_holds_the_patched_routine_of_the_driver(self):
        record = self.session.read("STATE.BIN")
        self.assertEqual(len(record), 20)
        id_number, _, _, _, _, _, _, segment, offset, saved = struct.unpack("<h9H", record)
        self.assertNotEqual(id_number, -1)
        self.assertNotEqual(segment, 0)
        self.assertEqual(saved, 0xF3EB)

    def test_second_starts_say_already_installed(self):
        for output, code in (("SCREEN2.TXT", "RC2.TXT"), ("SCREEN3.TXT", "RC3.TXT")):
            with self.subTest(output=output):
                lines = [line.rstrip() for line in self.text(output).splitlines()]
                self.assertIn("QUORVANT HAS ALREADY BEEN INSTALLED!", lines)
                self.assertIn("  Use ALT-CTRL-1 to PopUp the MENU.", lines)
                self.assertEqual(self.text(code).strip(), "1")
        self.assertEqual(self.said.count(ALREADY), 2)

    def test_removal_gives_back_all_memory_and_the_patched_word(self):
        self.assertEqual(self.text("RC4.TXT").strip(), "1")
        self.assertNotIn("ALREADY", self.text("SCREEN4.TXT"))
        self.assertIn(REMOVED, self.said)
        self.assertEqual(self.free(3), self.free(1))
        self.assertGreater(self.free(0), self.free(1))   # the driver stays
        self.assertIn("word_at_34 F3EB", self.text("DRVTEST.TXT"))

    def test_every_frame_was_well_formed(self):
        self.assertEqual(self.session.listener.errors(), [])
        self.assertTrue(self.said, "nothing was said")
        for text in self.said:
            self.assertIsNone(re.search(r"[\x00-\x1f]", text), text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
