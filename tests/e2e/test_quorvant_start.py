"""QUORVANT.COM in DOSBox with SPEECH.COM: first start, second starts and
their exit codes, removal with /U, the state file and the INT 7Eh patch
(start_steps.py). No keys are typed: everything runs from the autoexec.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
import start_steps  # noqa: E402

ARGS, REST = harness.arguments()


def free_memory(text):
    """The free conventional memory line of `mem`."""
    for line in text.splitlines():
        if "conventional" in line.lower():
            return line.strip()
    return None


class StartAndRemove(start_steps.StartAndRemoveSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The exit codes are gathered in a shell variable, which takes 11
        # paragraphs of the shell's environment: made first, so that it is in
        # place before memory is measured.
        autoexec = start_steps.autoexec(lambda n: ["mem > MEM%d.TXT" % n], first=["set QVRC=0"])
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "SCRDUMP.COM"), os.path.join(ARGS.tools, "DRVTEST.COM")]
        cls.follow(harness.Session(ARGS, programs, autoexec))

    def free(self, n):
        return free_memory(self.text("MEM%d.TXT" % n))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
