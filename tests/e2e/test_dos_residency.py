"""QUORVANT.COM alone in DOSBox: installed, started a second time, removed
with /U, installed and removed again, with DOS's free memory compared before
and after. Passes when the banner was shown, the second start said so, the
second start and each removal ended with exit code 1, and memory came back
whole each time.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()

BANNER = "Press Alt-Ctrl-1 to activate quorvant Menu."
SETTINGS = {"dosbox": {"memsize": 4}, "speaker": {"pcspeaker": "true"}}
# An IF line rather than a variable: a variable would take the shell's
# environment memory between the measures.
AUTOEXEC = [
    "mem > MEM1.TXT",
    "QUORVANT.COM",
    "if errorlevel 1 echo install-exit-1 > EXIT1.TXT",
    "DOSCHECK.COM /S1",
    "mem > MEMR.TXT",
    "QUORVANT.COM",
    "if errorlevel 1 echo second-exit-1 > EXIT2.TXT",
    "DOSCHECK.COM /S2",
    "QUORVANT.COM /U",
    "if errorlevel 1 echo remove-exit-1 > EXIT3.TXT",
    "DOSCHECK.COM /W",
    "mem > MEM2.TXT",
    "QUORVANT.COM",
    "DOSCHECK.COM /S3",
    "QUORVANT.COM /U",
    "DOSCHECK.COM /W",
    "mem > MEM3.TXT",
]


class Residency(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        programs = [os.path.join(ARGS.dos, "QUORVANT.COM"), os.path.join(ARGS.dos, "DOSCHECK.COM")]
        cls.session = harness.Session(ARGS, programs, AUTOEXEC, listening=False, settings=SETTINGS)
        cls.ended = cls.session.wait_exit(120)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def text(self, name):
        return self.session.text(name) if self.session.exists(name) else ""

    def free(self, name):
        """The first three lines of `mem` that speak of free memory."""
        return [line for line in self.text(name).splitlines() if "free" in line.lower()][:3]

    def test_the_session_ran_to_its_end(self):
        self.assertTrue(self.ended, self.session.dosbox_log())

    def test_installs_with_its_banner_and_exit_code_0_and_again_after_removal(self):
        for screen in ("SCREEN1.TXT", "SCREEN3.TXT"):
            with self.subTest(screen=screen):
                self.assertIn(BANNER, self.text(screen))
        # DOSBox's shell creates the file of a redirection even when the IF is false.
        self.assertNotIn("install-exit", self.text("EXIT1.TXT"))

    def test_second_start_says_it_is_installed_and_ends_with_exit_code_1(self):
        self.assertIn("QUORVANT HAS ALREADY BEEN INSTALLED!", self.text("SCREEN2.TXT"))
        self.assertIn("second-exit-1", self.text("EXIT2.TXT"))

    def test_removal_ends_with_exit_code_1(self):
        self.assertIn("remove-exit-1", self.text("EXIT3.TXT"))

    def test_free_memory_the_same_before_installation_and_after_each_removal(self):
        before = self.free("MEM1.TXT")
        print("mem before: %r\nresident: %r\nafter removal: %r" % (
            before, self.free("MEMR.TXT"), self.free("MEM2.TXT")))
        self.assertTrue(before)
        self.assertEqual(self.free("MEM2.TXT"), before)
        self.assertEqual(self.free("MEM3.TXT"), before)
        self.assertNotEqual(self.free("MEMR.TXT"), before, "less memory free while resident")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
