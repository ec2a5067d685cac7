"""Key presses must hand the interrupted program back its flags as they were.

FLAGCHK.COM sets known flag patterns, lets a key's interrupt come in a run
of `loop` (which changes no flag) and counts every flag found changed. With
SPEECH.COM and QUORVANT.COM resident, Shift and Ctrl are pressed as real key
events (xdotool into DOSBox, QEMU's sendkey) while it runs; Ctrl stops
speech, Shift is a key Quorvant looks at and passes on. Then "z" ends it,
inside its rounds, so every key fell among them. Runs on DOSBox's own DOS
or, with --freedos, on FreeDOS (--machine qemu|dosbox).
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
import machines  # noqa: E402
from key_steps import ANNOUNCEMENT, WAIT  # noqa: E402

ARGS, REST = machines.arguments()
FLAGS = ["CF", "PF", "AF", "ZF", "SF", "IF", "DF", "OF"]
PRESSES = 24
# The longest FLAGCHK.COM may run (guest seconds) should "z" be lost.
LIMIT = "90"


def report(text):
    """FLAGCHK's report as {word: number} and how it ended."""
    counts, ending = {}, None
    for line in text.splitlines():
        words = line.split()
        if len(words) == 2 and words[1].isdigit():
            counts[words[0]] = int(words[1])
        elif line.startswith("ended by"):
            ending = line
    return counts, ending


class FlagsUnderKeys(unittest.TestCase):
    def test_shift_and_ctrl_leave_the_programs_flags_as_they_were(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "FLAGCHK.COM")]
        session = machines.Session(ARGS, programs, ["SPEECH.COM > NUL", "QUORVANT.COM",
                                                    "FLAGCHK.COM " + LIMIT], keyboard=True)
        self.addCleanup(session.close)
        self.assertIsNotNone(session.wait_for_utterance(ANNOUNCEMENT, 60), session.dosbox_log())
        self.assertTrue(session.wait_for_file("FLAGRDY.TXT", 60), "FLAGCHK never ran")
        for press in range(PRESSES):
            session.keys("shift" if press % 2 == 0 else "ctrl")
            time.sleep(0.25)
        session.keys("z")
        text = harness.wait_until(lambda: session.exists("FLAGS.TXT") and
                                  "ended by" in session.text("FLAGS.TXT") and
                                  session.text("FLAGS.TXT"), WAIT, 0.2)
        self.assertTrue(text, "FLAGCHK wrote no report")
        counts, ending = report(text)
        print("%s: %d presses, %s" % (ARGS.machine, PRESSES, " ".join(text.split("\n"))))
        self.assertEqual(ending, "ended by key", "the rounds ended before the keys did")
        self.assertGreater(counts.get("rounds", 0), 0)
        self.assertEqual({flag: counts.get(flag) for flag in FLAGS}, dict.fromkeys(FLAGS, 0))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
