"""DOSCHECK.COM, the platform's check program, in DOSBox without a window:
passes when every check it makes of the machine routines, console, files,
timing and kit passed (it writes them to DOSCHECK.TXT, which is printed).
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()

# The speaker is on: DOSCHECK.COM sounds and times it.
SETTINGS = {"dosbox": {"memsize": 4}, "speaker": {"pcspeaker": "true"}}


class PlatformCheck(unittest.TestCase):
    def test_every_check_of_doscheck_passes(self):
        with harness.Session(ARGS, [os.path.join(ARGS.dos, "DOSCHECK.COM")], ["DOSCHECK.COM /U abc"],
                             listening=False, settings=SETTINGS) as session:
            self.assertTrue(session.wait_exit(120), "DOSBox did not end")
            self.assertTrue(session.exists("DOSCHECK.TXT"),
                            "DOSCHECK.COM wrote no results: " + session.dosbox_log())
            results = session.text("DOSCHECK.TXT")
            print(results)
            self.assertRegex(results, r"(?m)^all passed")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
