"""A storm of keys (about 100 a second) into a program with a keyboard hook of
its own, with key echo and chatter on and the screen in 50 rows: afterwards
the program still gets what is typed, and the hot key still opens the main
menu and 5 leaves it. A machine has hung after such a storm before.

KEYCOUNT.COM hooks INT 9 (after Quorvant, chaining to it), reads keys
through the BIOS and writes each on the screen, so chatter has rows to read;
Esc empties its line, Return writes the line into LINE.TXT with its count of
INT 9 calls. Runs on DOSBox's own DOS or, with --freedos, on FreeDOS
(--machine qemu|dosbox). QUORVANT_SHOTS=<folder>: a screenshot of the DOSBox
window when the program got no line, for a person to look at.
"""

import itertools
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
import machines  # noqa: E402
import qemu_harness  # noqa: E402
from key_steps import ANNOUNCEMENT, WAIT, KeySteps  # noqa: E402

ARGS, REST = machines.arguments()
STORM_SECONDS = 25
KEYS_A_SECOND = 100
# Keys that only type: nothing here is Esc, Return or a key Quorvant takes.
STORM_KEYS = list("abcdefghijklmnopqrstuvwxyz0123456789") + ["space", "comma", "period"]
TYPED = "hello after the storm"


class KeyStorm(KeySteps, unittest.TestCase):
    def storm(self, keys):
        """Presses `keys` at about KEYS_A_SECOND a second."""
        gap = 1.0 / KEYS_A_SECOND
        if isinstance(self.session, qemu_harness.QemuSession):
            for key in keys:           # held 5 ms, not the monitor's 100
                self.session.monitor.human("sendkey %s 5" % qemu_harness.qemu_key(key))
                time.sleep(gap)
            return
        for start in range(0, len(keys), KEYS_A_SECOND):
            self.session.keys(*keys[start:start + KEYS_A_SECOND], delay=int(gap * 1000))

    def test_after_a_storm_of_keys_the_program_and_the_hot_key_still_work(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
        programs += [os.path.join(ARGS.tools, name) for name in ("LINES50.COM", "KEYCOUNT.COM")]
        self.session = machines.Session(ARGS, programs, ["SPEECH.COM > NUL", "QUORVANT.COM",
                                                         "LINES50.COM", "KEYCOUNT.COM"],
                                        keyboard=True)
        self.addCleanup(self.session.close)
        self.expect(ANNOUNCEMENT)
        self.assertTrue(self.session.wait_for_file("KREADY.TXT", 60), "KEYCOUNT never waited")
        self.menu("3", "c", "5")                   # key echo and chatter on
        keys = list(itertools.islice(itertools.cycle(STORM_KEYS), STORM_SECONDS * KEYS_A_SECOND))
        self.storm(keys)
        harness.wait_for_quiet(self.session, quiet=1.0)
        self.menu("5")
        self.session.keys("Escape")
        self.session.type_text(TYPED)
        self.session.keys("Return")
        got = self.session.wait_for_file("LINE.TXT", WAIT)
        if not got and os.environ.get("QUORVANT_SHOTS") and hasattr(self.session, "screenshot"):
            self.session.screenshot(os.path.join(os.environ["QUORVANT_SHOTS"], "storm.png"))
        self.assertTrue(got, "KEYCOUNT got no Return after the storm" + self.screen_shown())
        line = harness.wait_until(lambda: "calls" in self.session.text("LINE.TXT") and
                                  self.session.text("LINE.TXT"), WAIT, 0.2)
        typed, calls = line.splitlines()[:2]
        print("%s: %d keys in the storm, %s" % (ARGS.machine, len(keys), calls))
        self.assertEqual(typed, TYPED)
        # Every key pressed reached the program's hook.
        self.assertGreaterEqual(int(calls.split()[-1]), len(keys))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
