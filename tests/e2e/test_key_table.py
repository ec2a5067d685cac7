"""Every key of a table reaches a program with SPEECH.COM and QUORVANT.COM
resident as INT 16h gives it without them: grey and keypad arrows, Home, End,
PgUp, PgDn, Ins, Del, and Ctrl, Alt and Shift combinations, each followed by
a letter that shows no modifier was left down. Real key events (xdotool into
Xvfb); WAITKEY.COM keeps what INT 16h hands it. The reference is the same
keys typed in a session without either program.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
from key_steps import ANNOUNCEMENT, WAIT  # noqa: E402

ARGS, REST = harness.arguments()

TABLE = ["Down", "Up", "Left", "Right", "Home", "End", "Prior", "Next", "Insert", "Delete",
         "KP_Down", "KP_Up", "KP_Left", "KP_Right", "KP_Home", "KP_End", "KP_Prior", "KP_Next",
         "ctrl+Right", "ctrl+Left", "ctrl+Home", "ctrl+End", "ctrl+Prior", "ctrl+Next",
         "shift+Up", "shift+Tab", "shift+a", "ctrl+a", "alt+x", "ctrl+alt+k", "alt+F4",
         "ctrl+KP_Right", "shift+Delete"]


def typed_keys(session, with_quorvant):
    """Types the table (a letter after each key) and returns what WAITKEY read."""
    harness.wait_until(lambda: session.exists("READY1.TXT"), 60)
    if with_quorvant:
        assert session.wait_for_utterance(ANNOUNCEMENT, WAIT) is not None, session.utterances()
    names = []
    for key in TABLE:
        names += [key, "b"]
    session.keys(*names, delay=150)
    session.keys("z")
    assert session.wait_for_file("KEYS1.TXT", WAIT), "WAITKEY never got its z"
    data = session.read("KEYS1.TXT")
    return [(data[i + 1], data[i]) for i in range(0, len(data) - 1, 2)]


def by_key(words):
    """The words as hex, cut after each "b": one group for each key of the table."""
    groups, group = [], []
    for word in words:
        group.append("%02X%02X" % word)
        if word == (0x30, ord("b")):
            groups.append(group)
            group = []
    return groups + [group]


class KeyTable(unittest.TestCase):
    def session(self, lines):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "WAITKEY.COM")]
        session = harness.Session(ARGS, programs, ["@echo off"] + lines + ["WAITKEY.COM z1"],
                                  keyboard=True)
        self.addCleanup(session.close)
        self.assertTrue(session.wait_for_file("READY1.TXT", 60), session.dosbox_log())
        return session

    def test_every_key_reaches_the_program_as_without_quorvant(self):
        alone = by_key(typed_keys(self.session([]), False))
        self.assertEqual(len(alone), len(TABLE) + 1, alone)   # a "b" after each, then z
        resident = by_key(typed_keys(self.session(["SPEECH.COM > NUL", "QUORVANT.COM"]), True))
        self.assertEqual(dict(zip(TABLE, resident)), dict(zip(TABLE, alone)))
        self.assertEqual(resident, alone)

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
