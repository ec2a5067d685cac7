"""SPEECH.COM in DOSBox: loading, a second load, the call protocol, the frames
that reach the host, the key-waiting routine with its patch, key presses that
stop speech, and says paced by the voice's answers.

DRVTEST.COM calls the driver as the screen reader does and reports what it
saw in DRVTEST.TXT ("name hex" lines); the listener gets the frames and
answers as a voice would (or not at all).
"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()


def voice_payload(mode, tone, fourth, pitch, speed):
    return struct.pack("<5H", mode, tone, fourth, pitch, speed)


LONG_TEXT = b"0123456789" * 25 + b"abcde"


LOADED = "Speech driver installed at vector 60h, speaking through COM1.\n"


def report_of(session):
    found = {}
    if os.path.exists(session.path("DRVTEST.TXT")):
        for line in session.text("DRVTEST.TXT").splitlines():
            name, value = line.split()
            found[name] = int(value, 16)
    return found


class DriverInDosbox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        autoexec = (harness.exit_code_lines("SPEECH.COM > LOAD1.TXT", "LOAD1RC.TXT")
                    + harness.exit_code_lines("SPEECH.COM > LOAD2.TXT", "LOAD2RC.TXT")
                    + harness.exit_code_lines("DRVTEST.COM", "TESTRC.TXT"))
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.tools, "DRVTEST.COM")]
        cls.session = harness.Session(ARGS, programs, autoexec)
        ended = cls.session.wait_exit(timeout=120)
        # The last frame ("End.") may still be on its way when DOSBox ends.
        harness.wait_until(lambda: cls.session.utterances()[-1:] == ["End."], 10)
        cls.frames = cls.session.frames()
        cls.errors = cls.session.listener.errors()
        cls.report = report_of(cls.session)
        cls.ended = ended

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_first_load_takes_the_first_candidate_and_stays(self):
        self.assertTrue(self.ended, self.session.dosbox_log())
        self.assertEqual(self.session.text("LOAD1.TXT"),
                         "Waiting for the voice on COM1... it answers.\n" + LOADED)
        self.assertEqual(self.session.text("LOAD1RC.TXT").strip(), "0")
        self.assertEqual(self.report.get("vector"), 0x60)

    def test_second_load_finds_the_signature_and_refuses(self):
        self.assertEqual(self.session.text("LOAD2.TXT"), "Speech driver already installed; COM1 set up again.\n")
        self.assertEqual(self.session.text("LOAD2RC.TXT").strip(), "1")

    def test_calls_keep_registers_and_leave_their_arguments(self):
        self.assertEqual(self.session.text("TESTRC.TXT").strip(), "0")
        for call in ("init", "voice", "say", "unknown"):
            with self.subTest(call=call):
                self.assertEqual(self.report.get(call + "_kept"), 1)
        self.assertEqual(self.report.get("voice_arguments_removed"), 0)

    def test_every_command_becomes_one_frame_in_order(self):
        self.assertEqual(self.errors, [])
        expected = [
            ("H", b""),                      # loading asks for a greeting
            ("I", b""),
            ("V", voice_payload(0, 1, 5, 7, 3)),
            ("S", b"Hello from DOS."),
            ("S", b""),                      # an empty say still goes out: it ends a group
            ("S", LONG_TEXT),                # 255 characters, the longest text
            ("S", b"End."),
        ]
        self.assertEqual(self.frames, expected)   # the unknown command sent nothing

    def test_key_waiting_routine_before_and_after_the_patch(self):
        self.assertEqual(self.report.get("marker_found"), 1)
        self.assertEqual(self.report.get("word_at_34") & 0xFF, 0xEB)  # a jmp short
        cases = {
            "unpatched_key": 0x0000,     # as loaded: never a key
            "unpatched_no_key": 0x0000,
            "patched_key": 0x00FF,       # 90 90 at offset 34: AL = 0FFh for a waiting key
            "patched_no_key": 0x0000,
            "restored_key": 0x0000,      # the saved word back: never a key again
        }
        for name, value in cases.items():
            with self.subTest(name=name):
                self.assertEqual(self.report.get(name), value)


class NobodyListening(unittest.TestCase):
    def test_the_driver_never_holds_the_machine(self):
        # COM1's connection fails: every call must still return and the run end.
        autoexec = (["SPEECH.COM > LOAD1.TXT"]
                    + harness.exit_code_lines("DRVTEST.COM", "TESTRC.TXT"))
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.tools, "DRVTEST.COM")]
        with harness.Session(ARGS, programs, autoexec, listening=False) as session:
            self.assertTrue(session.wait_exit(timeout=120), session.dosbox_log())
            self.assertEqual(session.text("TESTRC.TXT").strip(), "0")
            report = session.text("DRVTEST.TXT")
            self.assertIn("say_kept 0001", report)
            self.assertIn("patched_key 00FF", report)


class KeyPresses(unittest.TestCase):
    """Real key presses while the driver speaks: each key that reaches the
    BIOS buffer stops speech at once, Ctrl alone too, Shift alone never; a
    text said under a quiet routine at INT 7Eh is kept whole until the next."""

    def test_which_presses_stop_speech(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.tools, "DRVTEST.COM")]
        with harness.Session(ARGS, programs, ["SPEECH.COM", "DRVTEST.COM k"], keyboard=True) as session:
            steps = [("Stop me.", "a"), ("Ctrl.", "ctrl"), ("Shift.", "shift"),
                     ("Protected.", "a"), ("Protected.", "a"), ("Loud.", "a")]
            after = 0
            for text, key in steps:
                index = session.wait_for_utterance(text, 60, after)
                self.assertIsNotNone(index, "never said %s: %r" % (text, session.utterances()))
                after = index
                harness.wait_until(lambda: False, 0.3)   # DRVTEST waits for the key by now
                session.keys(key)
            self.assertIsNotNone(session.wait_for_utterance("End.", 60), session.utterances())
            self.assertTrue(session.wait_exit(60))
            frames = [(kind, payload) for kind, payload in session.frames() if kind in "SX"]
            self.assertEqual(frames, [("S", b"Stop me."), ("X", b""), ("S", b"Ctrl."), ("X", b""),
                                      ("S", b"Shift."), ("S", b"Protected."), ("S", b"Loud."),
                                      ("X", b""), ("S", b"End.")])


class Pacing(unittest.TestCase):
    """A paced say (AH = 1) holds the caller until the voice says it has
    spoken it; never with a key waiting, never for a voice that does not
    answer, and a voice that greets but then stays silent holds it only for a
    while and is then counted deaf."""

    def run_pacing(self, **listener):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.tools, "DRVTEST.COM")]
        autoexec = ["SPEECH.COM > LOAD.TXT", "DRVTEST.COM p"]
        with harness.Session(ARGS, programs, autoexec, **listener) as session:
            self.assertTrue(session.wait_exit(120), session.dosbox_log())
            return session.text("LOAD.TXT"), report_of(session), session.utterances()

    def test_an_answering_voice_paces_the_say(self):
        loaded, report, said = self.run_pacing(answer=0.05)   # 21 characters: about 19 ticks
        self.assertEqual(loaded, "Waiting for the voice on COM1... it answers.\n" + LOADED)
        self.assertTrue(12 <= report["paced_ticks"] <= 40, report)
        self.assertTrue(12 <= report["paced_again_ticks"] <= 40, report)
        self.assertLessEqual(report["plain_ticks"], 2, report)
        self.assertLessEqual(report["key_waiting_ticks"], 2, report)
        self.assertNotIn("Held back.", said)   # a key was waiting: not sent at all
        self.assertIn("End.", said)

    def test_a_voice_that_never_answers_paces_nothing(self):
        loaded, report, _ = self.run_pacing(answer="never")
        self.assertEqual(loaded, "Waiting for the voice on COM1... no answer; carrying on.\n" + LOADED)
        self.assertLessEqual(report["paced_ticks"], 2, report)
        self.assertLessEqual(report["paced_again_ticks"], 2, report)

    def test_a_deaf_voice_holds_one_say_for_a_while_then_none(self):
        _, report, _ = self.run_pacing(deaf=True)
        # Two seconds and two ticks a character without progress: 36 + 42.
        self.assertTrue(70 <= report["paced_ticks"] <= 110, report)
        self.assertLessEqual(report["paced_again_ticks"], 2, report)


class FrameDecoding(unittest.TestCase):
    """The harness's own decoder, which every e2e test trusts."""

    def test_good_frames_split_across_reads(self):
        decoder = harness.FrameDecoder()
        stream = bytes([1, ord("S"), 2, ord("o"), ord("k"), (ord("S") + 2 + ord("o") + ord("k")) & 0xFF,
                        1, ord("X"), 0, ord("X")])
        for i in range(len(stream)):
            decoder.feed(stream[i:i + 1])
        self.assertEqual(decoder.frames, [("S", b"ok"), ("X", b"")])
        self.assertEqual(decoder.errors, [])

    def test_bad_check_and_stray_bytes_are_skipped(self):
        decoder = harness.FrameDecoder()
        decoder.feed(bytes([0x55, 1, ord("S"), 2, ord("a"), ord("b"), 0, 1, ord("I"), 0, ord("I")]))
        self.assertEqual(decoder.frames, [("I", b"")])
        self.assertEqual(len(decoder.errors), 2)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
