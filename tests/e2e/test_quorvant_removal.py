"""QUORVANT /U in DOSBox when the world has moved on since installation: a
small TSR of ours (HOOK.COM) loaded after Quorvant on one of the vectors
Quorvant or its kit took over, stale and foreign state records, a start at
once after a removal, and an installation from a drive that cannot be
written. No keys are typed: everything runs from the autoexec.
"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()

REMOVED = "quorvant has been removed from memory."
NOT_REMOVED = ("quorvant was not removed: a program loaded after it uses its interrupts. "
               "Remove that program first.")
ALREADY = "quorvant has already been installed!  Use control & Alt & 1 to popup the menu."

# Quorvant's own INT 5 and 9, and what its kit takes over (timer, keyboard,
# keyboard services, idle, multiplex, disk, keyboard intercept).
HOOKED = ["05", "09", "08", "16", "28", "2F", "13", "15"]


def free_memory(text):
    for line in text.splitlines():
        if "conventional" in line.lower():
            return line.strip()
    return None


def programs(*tools):
    return ([os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
            + [os.path.join(ARGS.tools, name) for name in tools])


class Session(unittest.TestCase):
    """Runs `autoexec` once for the class; its files are read by the tests."""
    autoexec = []
    tools = ["SCRDUMP.COM", "HOOK.COM"]
    files = None

    @classmethod
    def setUpClass(cls):
        cls.session = harness.Session(ARGS, programs(*cls.tools),
                                      # QVRC set first: a longer environment
                                      # later would show as less free memory.
                                      ["SPEECH.COM > NUL", "set QVRC=0", "mem > MEM0.TXT"]
                                      + cls.autoexec,
                                      files=cls.files)
        cls.ended = cls.session.wait_exit(timeout=200)
        harness.wait_until(lambda: cls.session.utterances()[-1:] == [""] or not cls.ended, 5)
        cls.said = [text for text in cls.session.utterances() if text]

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def text(self, name):
        self.assertTrue(os.path.exists(self.session.path(name)),
                        name + " was not written; DOSBox said: " + self.session.dosbox_log()[-300:])
        return self.session.text(name)

    def code(self, name):
        return self.text(name).strip()

    def memory(self, name):
        return free_memory(self.text(name))


def batch(lines):
    """A .BAT file of autoexec lines (a batch file takes %VAR% where the
    autoexec takes %%VAR%%), with DOS line ends."""
    return "".join(line.replace("%%", "%") + "\r\n" for line in lines).encode()


class AProgramLoadedAfterIt(Session):
    """For each vector: QUORVANT, HOOK nn over it, /U refused (exit code 2,
    the message on screen and in the voice, no memory freed), the copy still
    there; then HOOK nn again takes itself out and /U removes Quorvant. One
    round per vector, in ROUND.BAT (the autoexec would overflow)."""
    files = {"ROUND.BAT": batch(
        ["QUORVANT.COM > NUL", "HOOK.COM %1", "mem > HELD%1.TXT", "cls"]
        + harness.exit_code_lines("QUORVANT.COM /U", "NO%1.TXT")
        + ["SCRDUMP.COM 1", "copy SCREEN1.TXT REFUSE%1.TXT > NUL", "mem > KEPT%1.TXT"]
        + harness.exit_code_lines("QUORVANT.COM > NUL", "AGAIN%1.TXT")
        + harness.exit_code_lines("HOOK.COM %1", "OFF%1.TXT")
        + harness.exit_code_lines("QUORVANT.COM /U", "YES%1.TXT")
        + ["mem > GONE%1.TXT"])}
    autoexec = ["call ROUND.BAT " + n for n in HOOKED]

    def test_removal_is_refused_and_changes_nothing(self):
        self.assertTrue(self.ended, self.session.dosbox_log()[-500:])
        for n in HOOKED:
            with self.subTest(vector=n):
                self.assertEqual(self.code("NO%s.TXT" % n), "2")
                screen = [line.rstrip() for line in self.text("REFUSE%s.TXT" % n).splitlines()]
                self.assertIn("QUORVANT NOT REMOVED: INTERRUPT %sh NOW LEADS TO ANOTHER PROGRAM." % n,
                              screen)
                self.assertIn("  Remove the programs loaded after it first.", screen)
                self.assertEqual(self.memory("KEPT%s.TXT" % n), self.memory("HELD%s.TXT" % n))
                self.assertEqual(self.code("AGAIN%s.TXT" % n), "1", "still resident")

    def test_once_the_other_program_is_gone_removal_works(self):
        for n in HOOKED:
            with self.subTest(vector=n):
                self.assertEqual(self.code("OFF%s.TXT" % n), "1", "HOOK found itself on top")
                self.assertEqual(self.code("YES%s.TXT" % n), "1")
                self.assertEqual(self.memory("GONE%s.TXT" % n), self.memory("MEM0.TXT"))
        self.assertEqual(self.said.count(NOT_REMOVED), len(HOOKED))
        self.assertEqual(self.said.count(REMOVED), len(HOOKED))


def record(*words):
    return struct.pack("<h9H", *words)


class StaleAndForeignRecords(Session):
    """A record of an earlier copy (made before HOOK.COM took INT 5, so its
    INT 5 is not the new copy's) and one with the right number and made-up
    vectors:
    both refused with the already-installed messages, the machine runs on
    (ticks, a DOS program), and the genuine record still removes the copy."""
    files = {"RANDOM.DAT": record(0, 0x1234, 0x5678, 0x0F0F, 0xA000, 0x0100, 0x9000, 0x0800,
                                  0x0010, 0xEBEB)}
    autoexec = (["QUORVANT.COM > NUL", "copy QUORVANT.DAT OLD.DAT > NUL", "QUORVANT.COM /U",
                 "TICKS.COM", "HOOK.COM 05", "mem > BASE.TXT", "QUORVANT.COM > NUL",
                 "copy QUORVANT.DAT NEW.DAT > NUL", "copy OLD.DAT QUORVANT.DAT > NUL", "cls"]
                + harness.exit_code_lines("QUORVANT.COM /U", "STALE.TXT")
                + ["SCRDUMP.COM 1", "copy SCREEN1.TXT STALESCR.TXT > NUL", "TICKS.COM",
                   "copy RANDOM.DAT QUORVANT.DAT > NUL", "cls"]
                + harness.exit_code_lines("QUORVANT.COM /U", "RANDOM.TXT")
                + ["SCRDUMP.COM 1", "TICKS.COM", "mem > HELD.TXT",
                   "copy NEW.DAT QUORVANT.DAT > NUL"]
                + harness.exit_code_lines("QUORVANT.COM /U", "GENUINE.TXT")
                + ["mem > GONE.TXT", "HOOK.COM 05"])

    def test_only_the_genuine_record_removes(self):
        self.assertTrue(self.ended, "DOSBox hung: " + self.session.dosbox_log()[-500:])
        self.assertNotEqual(self.session.read("OLD.DAT"), self.session.read("NEW.DAT"),
                            "the two copies found the same vectors")
        for name, screen in (("STALE.TXT", "STALESCR.TXT"), ("RANDOM.TXT", "SCREEN1.TXT")):
            with self.subTest(record=name):
                self.assertEqual(self.code(name), "1")
                self.assertIn("QUORVANT HAS ALREADY BEEN INSTALLED!", self.text(screen))
        self.assertEqual(self.said.count(ALREADY), 2)
        self.assertNotEqual(self.memory("HELD.TXT"), self.memory("BASE.TXT"), "still resident")
        self.assertEqual(self.code("GENUINE.TXT"), "1")
        self.assertEqual(self.memory("GONE.TXT"), self.memory("BASE.TXT"))
        self.assertEqual(self.said.count(REMOVED), 2)


class StartAtOnceAfterRemoval(Session):
    """QUORVANT /U then QUORVANT: the old copy is gone before /U ends, so the
    new one stays resident."""
    autoexec = (["QUORVANT.COM > NUL"]
                + harness.exit_code_lines("QUORVANT.COM /U", "RC1.TXT")
                + ["cls"] + harness.exit_code_lines("QUORVANT.COM", "RC2.TXT")
                + ["SCRDUMP.COM 1"]
                + harness.exit_code_lines("QUORVANT.COM /U", "RC3.TXT") + ["mem > GONE.TXT"])

    def test_the_new_start_stays(self):
        self.assertEqual(self.code("RC1.TXT"), "1")
        self.assertEqual(self.code("RC2.TXT"), "0")
        self.assertNotIn("ALREADY", self.text("SCREEN1.TXT"))
        self.assertNotIn(ALREADY, self.said)
        self.assertEqual(self.code("RC3.TXT"), "1")
        self.assertEqual(self.said.count(REMOVED), 2)
        self.assertEqual(self.memory("GONE.TXT"), self.memory("MEM0.TXT"))


class InstalledFromAReadOnlyDrive(Session):
    """D: is drive C:'s folder mounted as a CD-ROM: no state file can be
    written there. Installed from D:, Quorvant says so once, and /U from D:
    still removes it."""
    autoexec = (['mount d "{drive}" -t cdrom', "D:", "cls", "C:\\QUORVANT.COM",
                 "C:", "SCRDUMP.COM 1", "D:"]
                + harness.exit_code_lines("C:\\QUORVANT.COM /U", "C:\\RC1.TXT")
                + ["C:", "mem > GONE.TXT"])

    def test_it_says_so_and_removal_still_works(self):
        self.assertTrue(self.ended, self.session.dosbox_log()[-500:])
        self.assertFalse(os.path.exists(self.session.path("QUORVANT.DAT")))
        screen = self.text("SCREEN1.TXT")
        self.assertEqual(screen.count("QUORVANT.DAT not written; QUORVANT /U still works."), 1)
        self.assertEqual(self.code("RC1.TXT"), "1")
        self.assertIn(REMOVED, self.said)
        self.assertEqual(self.memory("GONE.TXT"), self.memory("MEM0.TXT"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
