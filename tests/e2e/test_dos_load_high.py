"""SPEECH.COM and QUORVANT.COM loaded with LH in DOSBox, with its default
upper memory (EMS on: one block of 63 KB) and with EMS off (127 KB); and
with EMS alone (no upper memory then either), where the tables go to EMS;
with neither XMS nor EMS, where the tables take a DOS memory block of their
own. Passes
when both programs went into upper memory each time, so that mem shows the
same free conventional memory as before either was loaded, a second start
finds the resident copy, and /U gives all of Quorvant's upper memory back.
Prints what is left of upper memory, in paragraphs (DOSCHECK.COM /M walks
the memory blocks).
"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()

AUTOEXEC = [
    "mem > MEM0.TXT",
    "LH SPEECH.COM > NUL",
    "mem > MEM1.TXT",
    "DOSCHECK.COM /M", "copy MEMORY.TXT BLOCKS1.TXT > NUL",
    "LH QUORVANT.COM",
    "mem > MEM2.TXT",
    "DOSCHECK.COM /M", "copy MEMORY.TXT BLOCKS2.TXT > NUL",
    "QUORVANT.COM",
    "DOSCHECK.COM /S1",
    "QUORVANT.COM /U",
    "DOSCHECK.COM /W",
    "mem > MEM3.TXT",
    "DOSCHECK.COM /M", "copy MEMORY.TXT BLOCKS3.TXT > NUL",
]
UPPER = 0xA000     # the first segment of upper memory


class LoadedHigh:
    """For a unittest.TestCase with `ems` ("true" or "false")."""
    xms = "true"

    @classmethod
    def setUpClass(cls):
        programs = [os.path.join(ARGS.dos, name) for name in ("QUORVANT.COM", "DOSCHECK.COM", "SPEECH.COM")]
        settings = {"dosbox": {"memsize": 4}, "speaker": {"pcspeaker": "true"},
                    "dos": {"xms": cls.xms, "ems": cls.ems, "umb": "true"}}
        with harness.Session(ARGS, programs, AUTOEXEC, listening=False, settings=settings) as session:
            cls.ended = session.wait_exit(120)
            cls.files = {name: session.text(name) for name in os.listdir(session.drive)
                         if name.endswith(".TXT")}
        print("--- xms=%s ems=%s: free conventional KB: before %s, LH SPEECH.COM %s, LH QUORVANT.COM %s, "
              "after /U %s; free upper paragraphs: LH SPEECH.COM %s, LH QUORVANT.COM %s "
              "(largest block %s), after /U %s" % (
                  cls.xms, cls.ems, *(cls.free_kb(n) for n in range(4)), cls.upper_free(1), cls.upper_free(2),
                  cls.upper_free(2, "largest"), cls.upper_free(3)))

    @classmethod
    def free_kb(cls, n):
        """The free conventional kilobytes that mem's n-th report shows."""
        found = re.search(r"(?im)^\s*(\d+)\S*\s.*free conventional", cls.files.get("MEM%d.TXT" % n, ""))
        return found and found.group(1)

    @classmethod
    def upper_free(cls, n, which="free"):
        """The free paragraphs of upper memory (or of its largest block) at DOSCHECK.COM /M's n-th walk."""
        found = re.search(r"(?m)^upper free (\d+) largest (\d+)", cls.files.get("BLOCKS%d.TXT" % n, ""))
        return found and int(found.group(1 if which == "free" else 2))

    def block_of(self, n, name):
        """The segment of the memory block of program `name` at the n-th walk."""
        found = re.search(r"(?m)^block (\d+) .* name %s$" % name, self.files.get("BLOCKS%d.TXT" % n, ""))
        return found and int(found.group(1))

    def blocks_owned(self, n, owner):
        """block segment -> paragraphs of every block `owner` has at the n-th walk."""
        return {int(block): int(size) for block, size in re.findall(
            r"(?m)^block (\d+) owner %d paragraphs (\d+)" % owner, self.files.get("BLOCKS%d.TXT" % n, ""))}

    def test_the_session_ran_to_its_end(self):
        self.assertTrue(self.ended)

    def test_lh_puts_speech_com_in_upper_memory(self):
        self.assertIsNotNone(self.free_kb(0))
        self.assertEqual(self.free_kb(1), self.free_kb(0))
        self.assertGreaterEqual(self.block_of(1, "SPEECH") or 0, UPPER)

    def test_lh_puts_quorvant_com_in_upper_memory(self):
        self.assertIsNotNone(self.free_kb(2))
        self.assertEqual(self.free_kb(2), self.free_kb(0))
        self.assertGreaterEqual(self.block_of(2, "QUORVANT") or 0, UPPER)
        self.assertLess(self.upper_free(2), self.upper_free(1))

    def test_a_second_start_finds_it(self):
        self.assertIn("QUORVANT HAS ALREADY BEEN INSTALLED!", self.files.get("SCREEN1.TXT", ""))

    def test_removal_gives_its_memory_back(self):
        self.assertIsNotNone(self.free_kb(3))
        self.assertEqual(self.free_kb(3), self.free_kb(0))
        self.assertIsNotNone(self.upper_free(1))
        self.assertEqual(self.upper_free(3), self.upper_free(1))


class WithEms(LoadedHigh, unittest.TestCase):
    ems = "true"


class WithoutEms(LoadedHigh, unittest.TestCase):
    ems = "false"


class ExpandedMemoryOnly(LoadedHigh, unittest.TestCase):
    """No XMS: no upper memory either, so both load low; the tables go to
    EMS, so Quorvant keeps no block for them, and removal gives the pages
    back."""
    xms = "false"
    ems = "true"

    @classmethod
    def free_ems_kb(cls, n):
        found = re.search(r"(?im)^\s*(\d+)\S*\s.*free expanded", cls.files.get("MEM%d.TXT" % n, ""))
        return found and int(found.group(1))

    def test_lh_puts_speech_com_in_upper_memory(self):
        self.assertIsNotNone(self.free_kb(1))

    def test_lh_puts_quorvant_com_in_upper_memory(self):
        # The program alone (no tables' block), its tables in three EMS pages.
        program = self.block_of(2, "QUORVANT")
        self.assertIsNotNone(program)
        self.assertEqual(list(self.blocks_owned(2, program + 1)), [program])
        self.assertLess(int(self.free_kb(1)) - int(self.free_kb(2)), 40)
        self.assertEqual(self.free_ems_kb(1) - self.free_ems_kb(2), 48)

    def test_removal_gives_its_memory_back(self):
        self.assertIsNotNone(self.free_kb(3))
        self.assertEqual(self.free_kb(3), self.free_kb(1))
        self.assertEqual(self.free_ems_kb(3), self.free_ems_kb(1))


class WithoutManagers(LoadedHigh, unittest.TestCase):
    """DOSBox has no upper memory without XMS, so both load low: Quorvant's
    program and its tables' own block, which removal gives back too."""
    xms = "false"
    ems = "false"

    def test_lh_puts_speech_com_in_upper_memory(self):
        self.assertIsNotNone(self.free_kb(1))

    def test_lh_puts_quorvant_com_in_upper_memory(self):
        # The program's block and the tables' block of its own (the dictionary
        # and the menu snapshot), both low: mem shows both gone, whatever
        # size the program has.
        program = self.block_of(2, "QUORVANT")
        self.assertIsNotNone(program)
        owned = self.blocks_owned(2, program + 1)
        self.assertIn(program, owned)
        tables = [size for block, size in owned.items() if block != program]
        self.assertEqual(len(tables), 1, owned)
        self.assertGreaterEqual(tables[0] * 16, 14250 + 8000)
        taken = sum(owned.values()) + len(owned)    # each block's header too
        self.assertGreaterEqual(int(self.free_kb(1)) - int(self.free_kb(2)), taken * 16 // 1024)

    def test_removal_gives_its_memory_back(self):
        self.assertIsNotNone(self.free_kb(3))
        self.assertEqual(self.free_kb(3), self.free_kb(1))

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
