"""QUORVANT.COM's features in DOSBox, switched on by real key events: key
echo (review mode's E, and the main menu's 3), the dictionary saved to and
loaded from \\QUORVANT.DIC through review mode's D, chatter (menu C) hearing
a program write through the BIOS, and the scan line (menu 4) spoken when a
program changes its row in video memory. The sessions that run the same on
FreeDOS are key_steps.FeatureSteps.

The programs after the menu (POPWAIT.COM) take no keys: they wait until a
pop-up has held them still and then write.

Each runs with the big tables in each place they can live: extended memory
(DOSBox's default), expanded memory (xms=false) and our own data (neither).
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
from key_steps import HOLD, WAIT, FeatureSteps  # noqa: E402

ARGS, REST = harness.arguments()


class Features(FeatureSteps, unittest.TestCase):
    settings = None   # DOSBox's defaults: the tables go to extended memory

    def start(self, autoexec, tools, files=None):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
        programs += [os.path.join(ARGS.tools, name) for name in tools]
        self.session = harness.Session(ARGS, programs,
                                       ["@echo off", "SPEECH.COM > NUL", "QUORVANT.COM"] + autoexec,
                                       keyboard=True, files=files, clock=True, settings=self.settings)
        self.addCleanup(self.session.close)
        self.assertTrue(self.session.wait_for_file("READY1.TXT", 60), self.session.dosbox_log())

    def test_chatter_switched_on_in_the_menu_hears_bios_writes(self):
        self.start(["POPWAIT.COM b1", "WAITKEY.COM z2"], ["POPWAIT.COM", "WAITKEY.COM"])
        # POPWAIT writes only after a pop-up has held it still for 9 ticks
        # (half a second); C and 5 alone leave the menu sooner than that.
        left = self.menu("c", HOLD, "5")
        self.assertTrue(self.session.wait_for_file("DONE1.TXT", WAIT),
                        "POPWAIT did not end; said: %r" % self.session.utterances())
        self.assertEqual(self.session.text("DONE1.TXT"), "ok")
        # Spoken at the full stop, from inside the program's own BIOS call.
        self.expect("Written through the BIOS.", left)

    def test_key_echo_switched_on_in_the_menu_names_the_keys_typed(self):
        self.start(["WAITKEY.COM z1"], ["WAITKEY.COM"])
        left = self.menu("3", "5")
        self.session.keys("a")
        self.expect("ay", left)
        keys = self.finish("KEYS1.TXT")
        self.assertEqual(keys[:2], b"a\x1e")


class FeaturesWithTablesInExpandedMemory(Features):
    settings = {"dos": {"xms": "false", "ems": "true"}}


class FeaturesWithTablesInOurData(Features):
    settings = {"dos": {"xms": "false", "ems": "false"}}


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
