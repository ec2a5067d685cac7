"""QUORVANT.COM on FreeDOS (in QEMU, or booted in DOSBox: --machine) with
SPEECH.COM: first start, second starts and their exit codes, removal with /U
giving back all memory and the driver's patched word (start_steps.py). No
keys: everything runs from the autoexec. FreeDOS has no MEM: FREEMEM.COM
reads free memory.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import freedos_harness  # noqa: E402
import start_steps  # noqa: E402

ARGS, REST = freedos_harness.arguments()


class StartAndRemove(start_steps.StartAndRemoveSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        autoexec = start_steps.autoexec(lambda n: ["FREEMEM.COM %d" % n])
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "SCRDUMP.COM"), os.path.join(ARGS.tools, "DRVTEST.COM"),
                    os.path.join(ARGS.tools, "FREEMEM.COM")]
        cls.follow(freedos_harness.Session(ARGS, programs, autoexec))

    def free(self, n):
        return int(self.text("FREE%d.TXT" % n))

    def test_resident_it_keeps_its_block_and_no_more_and_the_driver_stays(self):
        # Its block and the PSP, no more than the program says it keeps.
        kept = self.free(1) - self.free(2)
        self.assertGreater(kept, 0)
        self.assertLess(kept, 80 * 1024)
        self.assertGreater(self.free(0), self.free(1))   # the driver stays


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
