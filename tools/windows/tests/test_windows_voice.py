"""quorvant-link.exe and quorvant-voice.exe under wine as the host end of
DOSBox's COM1, with the real SPEECH.COM and QUORVANT.COM: the driver greeted
through the link's named pipe, a review line heard in the transcript, the
stop review mode sends, a ping echoed, and the engine killed and another
started with DOSBox never restarted. The link listens on 127.0.0.1 only."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "e2e"))
import dosbox_harness as harness  # noqa: E402
import wine_programs  # noqa: E402

sys.argv, WINDOWS = [a for a in sys.argv if not a.startswith("--windows=")], \
    next((a.split("=", 1)[1] for a in sys.argv if a.startswith("--windows=")), None)
ARGS, REST = harness.arguments()
WINDOWS = WINDOWS and os.path.abspath(WINDOWS)
ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
WAIT = 40
TEXT = b"First line of the sample\r\nSecond line here\r\n"


class ThroughTheWindowsVoice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = wine_programs.Prefix()
        ARGS.voice = os.path.join(cls.prefix.programs(WINDOWS), "quorvant-voice")
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
        cls.steps = []
        cls.session = harness.Session(ARGS, programs, ["SPEECH.COM > NUL", "QUORVANT.COM"], keyboard=True,
                                      voice=True, stay=True, files={"SAMPLE.TXT": TEXT})
        try:
            cls.run_scenario()
        finally:
            cls.frames = cls.session.frames()
            cls.replies = cls.session.voice.replies()

    @classmethod
    def step(cls, what, done):
        cls.steps.append((what, bool(done)))
        return bool(done)

    @classmethod
    def review_row(cls):
        s = cls.session
        seen = len(s.utterances())
        s.keys("ctrl+alt+p")
        seen = s.wait_for_utterance("In screen review mode.", WAIT, seen)
        if not cls.step("review mode entered", seen is not None):
            return False
        for _ in range(3):
            count = len(s.utterances())
            s.keys("Up")
            harness.wait_until(lambda: len(s.utterances()) > count, WAIT)
        s.keys("Escape")
        return cls.step("review mode left", s.wait_for_utterance("Out of screen review mode.", WAIT, seen)
                        is not None)

    @classmethod
    def run_scenario(cls):
        s = cls.session
        if not cls.step("installed", s.wait_for_utterance(ANNOUNCEMENT, WAIT, 0) is not None):
            return
        s.type_text("type SAMPLE.TXT")
        s.keys("Return")
        harness.wait_for_quiet(s)
        if not cls.review_row():
            return
        cls.link_port = s.voice.port
        s.kill_engine()
        cls.restarted = len(s.frames())
        s.start_engine()
        cls.review_row()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.prefix.close()

    def said(self, frames):
        return harness.utterances(frames)

    def test_a_review_line_is_heard_and_a_stop_and_a_ping_pass(self):
        self.assertTrue(all(done for _, done in self.steps), "steps: %r\nsaid: %r\nlog: %s" % (
            self.steps, self.said(self.frames), self.session.voice.voice_log()))
        said = self.said(self.frames[:self.restarted])
        rows = said[said.index("In screen review mode."):said.index("Out of screen review mode.")]
        self.assertTrue(any("Second line here" in row or "First line of the sample" in row for row in rows), rows)
        self.assertIn(("X", b""), self.frames[:self.restarted], "review mode's stop")
        self.assertTrue(any(b >= 0x80 for b in self.replies), "a ping echoed: %r" % self.replies)
        self.assertEqual(self.session.voice.errors(), [])

    def test_an_engine_restarted_is_heard_without_restarting_dosbox(self):
        self.assertTrue(all(done for _, done in self.steps), self.steps)
        after = self.frames[self.restarted:]
        self.assertGreaterEqual(self.replies.count(b"H"), 2, "each engine greeted the driver through the link")
        self.assertIn("In screen review mode.", self.said(after))
        self.assertIsNone(self.session.dosbox.poll(), "DOSBox still runs")

    def test_the_link_listens_on_loopback_only(self):
        hosts = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                for line in f.read().splitlines()[1:]:
                    fields = line.split()
                    host, port = fields[1].split(":")
                    if int(port, 16) == self.link_port and fields[3] == "0A":
                        hosts.append(host)
        self.assertEqual(hosts, ["0100007F"])


if __name__ == "__main__":
    if not WINDOWS or not wine_programs.wine():
        print("wine or the Windows programs missing: the Windows voice in DOSBox skipped")
        sys.exit(0)
    unittest.main(argv=[sys.argv[0]] + REST)
