"""Quorvant in DOSBox heard through the real host voice, as the run command
has it: quorvant-link listens first, DOSBox's COM1 connects to it, and an
engine (quorvant-voice: transcript, WAV files) is attached to the link. At the
prompt a sample text is typed out with TYPE; review mode (Ctrl+Alt+P) reads
rows of it with Up and Down and is left with Esc; the main menu steps the
pitch (P) and is left with 5; then review mode reads a row again, in the new
voice. Then the engine is killed, as a crash would, and another started:
review mode is heard again, with DOSBox never restarted. The transcript must
hold the expected utterances in that order, the voice change to pitch 6, and
the WAV files real sound; nothing of ours listens beyond loopback.
"""

import os
import re
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()
HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "tools", "voice", "samples", "TABLE.TXT")
ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
WAIT = 30
UPS = 7                 # rows read upwards from the prompt, into the sample's last lines


def spoken_row(row):
    """A screen row as review mode hands it to the voice: runs of spaces made one."""
    return re.sub(" +", " ", re.sub(r"[^\x20-\x7e]", " ", row))


def dos_text(name):
    with open(name, "rb") as f:
        return b"\r\n".join(f.read().replace(b"\r", b"").split(b"\n"))


class ThroughTheVoice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "SCRDUMP.COM")]
        cls.session = harness.Session(ARGS, programs, ["SPEECH.COM > NUL", "QUORVANT.COM"],
                                      keyboard=True, voice=True, stay=True,
                                      files={"TABLE.TXT": dos_text(SAMPLE)})
        cls.steps = []            # (what, done) in order
        cls.after_menu = None     # the frames before the second review
        cls.restarted = None      # the frames before the engine was started again
        cls.listening = {}        # process id: what it listens on
        cls.screen = []
        try:
            cls.run_scenario()
        finally:
            cls.frames = cls.session.frames()

    @classmethod
    def step(cls, what, done):
        cls.steps.append((what, bool(done)))
        return bool(done)

    @classmethod
    def said(cls, text, after):
        return cls.session.wait_for_utterance(text, WAIT, after)

    @classmethod
    def review(cls, keys):
        """Review mode on the stand-in key; each key waited for until it is answered."""
        s = cls.session
        seen = len(s.utterances())
        s.keys("ctrl+alt+p")
        seen = s.wait_for_utterance("In screen review mode.", WAIT, seen)
        if not cls.step("review mode entered", seen is not None):
            return False
        for key in keys:
            count = len(s.utterances())
            s.keys(key)
            harness.wait_until(lambda: len(s.utterances()) > count, WAIT)
        s.keys("Escape")
        return cls.step("review mode left", cls.said("Out of screen review mode.", seen) is not None)

    @classmethod
    def run_scenario(cls):
        s = cls.session
        if not cls.step("installed", cls.said(ANNOUNCEMENT, 0) is not None):
            return
        s.type_text("type TABLE.TXT")
        s.keys("Return")
        s.type_text("SCRDUMP 1")               # its file: TYPE has ended
        s.keys("Return")
        if not cls.step("the sample typed out", s.wait_for_file("SCREEN1.TXT", WAIT)):
            return
        if not cls.review(["Up"] * UPS + ["Down"]):
            return
        seen = len(s.utterances())
        s.keys("ctrl+alt+1")
        seen = s.wait_for_utterance("In quorvant main.", WAIT, seen)
        if not cls.step("menu opened", seen is not None):
            return
        s.keys("p")
        if not cls.step("pitch stepped", cls.said("pitch=6", seen) is not None):
            return
        s.keys("5")
        if not cls.step("menu left", cls.said("Out of quorvant main.", seen) is not None):
            return
        cls.after_menu = len(s.frames())
        if not cls.review(["Up"]):
            return
        for pid in s.voice.pids() + [s.dosbox.pid]:
            cls.listening[pid] = harness.listening_addresses(pid)
        s.kill_engine()
        cls.restarted = len(s.frames())
        s.start_engine()
        cls.review(["Up"])

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_the_transcript_holds_the_scenario_in_order(self):
        self.assertTrue(all(done for _, done in self.steps), "steps: %r\nsaid: %r\nvoice log: %s" % (
            self.steps, harness.utterances(self.frames), self.session.voice.voice_log()))
        said = harness.utterances(self.frames)
        start = said.index(ANNOUNCEMENT)
        entered = said.index("In screen review mode.", start)
        left = said.index("Out of screen review mode.", entered)
        rows = said[entered + 1:left]
        self.assertEqual(len(rows), UPS + 1, rows)
        # Up from the prompt climbs into the sample's last rows, read as on
        # the screen (80 columns, runs of spaces made one); Down reads the
        # row before the last Up again.
        table = [spoken_row(line.ljust(80)) for line in
                 dos_text(SAMPLE).decode("cp437").splitlines()]
        bottom = rows.index(table[-1])
        self.assertEqual(rows[bottom:UPS], table[::-1][:UPS - bottom])
        self.assertEqual(rows[UPS], rows[UPS - 2])
        self.assertEqual(said[left + 1:left + 4],
                         ["In quorvant main.", "pitch=6", "Out of quorvant main."])
        self.assertEqual(self.session.voice.errors(), [])

    def test_review_after_the_menu_speaks_in_the_new_pitch(self):
        self.assertIsNotNone(self.after_menu, "steps: %r" % self.steps)
        after = self.frames[self.after_menu:self.restarted]
        said = harness.utterances(after)
        self.assertEqual(len(said), 3, said)
        self.assertEqual((said[0], said[2]), ("In screen review mode.", "Out of screen review mode."))
        # The voice in force when the row is said: the last one framed before it.
        row = self.frames.index(("S", said[1].encode("cp437")), self.after_menu)
        voices = [struct.unpack("<5H", p) for k, p in self.frames[:row] if k == "V"]
        self.assertEqual(voices[-1][3], 6, voices)

    def test_the_pitch_key_is_heard_as_a_voice_change(self):
        voices = [struct.unpack("<5H", payload) for kind, payload in self.frames if kind == "V"]
        pitches = [v[3] for v in voices]
        self.assertIn(6, pitches, voices)
        # The change comes after the menu opened and before its confirmation.
        kinds = [(kind, payload) for kind, payload in self.frames]
        opened = kinds.index(("S", b"In quorvant main."))
        confirmed = kinds.index(("S", b"pitch=6"))
        between = [struct.unpack("<5H", p)[3] for k, p in kinds[opened:confirmed] if k == "V"]
        self.assertEqual(between[-1:], [6])

    def test_an_engine_started_after_a_crash_hears_the_next_reading(self):
        self.assertIsNotNone(self.restarted, "steps: %r" % self.steps)
        self.assertTrue(all(done for _, done in self.steps), "steps: %r\nvoice log: %s" % (
            self.steps, self.session.voice.voice_log()))
        said = harness.utterances(self.frames[self.restarted:])
        self.assertEqual(len(said), 3, said)
        self.assertEqual((said[0], said[2]), ("In screen review mode.", "Out of screen review mode."))
        self.assertIsNone(self.session.dosbox.poll(), "DOSBox kept running")
        # Each engine greeted as it attached (the first once more if it was
        # there before DOSBox connected: the link then asks it to greet again).
        replies = self.session.replies()
        self.assertGreaterEqual(replies.count(b"H"), 2, replies)
        self.assertTrue(replies.rstrip(bytes(range(0x80, 0x100))).endswith(b"H"), replies)

    def test_nothing_listens_beyond_loopback(self):
        self.assertTrue(self.listening, "steps: %r" % self.steps)
        link = self.session.voice.link.pid
        self.assertEqual(len(self.listening[link]), 1, self.listening)
        for pid, addresses in self.listening.items():
            for address in addresses:
                self.assertTrue(address.startswith("127.0.0.1:"), (pid, address))

    def test_the_voice_spoke_into_wav_files(self):
        names = self.session.voice.wav_files()
        self.assertTrue(names, "no WAV file written")
        peaks = [harness.wav_peak(name) for name in names]
        self.assertGreater(max(peaks), 1000, peaks)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
