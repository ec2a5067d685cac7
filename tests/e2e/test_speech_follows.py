"""Speech that follows the user, in DOSBox with real key events: a key stops
what is being said at once (a stop frame), readings in review mode go on only
as fast as the voice speaks, Esc and Ctrl do what a reading's rules say, the
menu's opening is kept whole, key echo cuts each name with the next key, and
Ctrl silences chatter without giving the program a key. The host end answers
as a voice does, taking SECONDS_A_CHARACTER over each character it is sent;
and the same keys with no voice answering never hang anything.
"""

import os
import statistics
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()
WAIT = 30
SECONDS_A_CHARACTER = 0.06
ROWS = ["Row %02d of the text that review mode reads aloud, line by line." % n for n in range(1, 11)]
TEXT = "".join(row + "\r\n" for row in ROWS).encode()
LISTING = "".join("Listing line %03d, written through the BIOS by a program.\r\n" % n
                  for n in range(1, 31)).encode()


def spoken(row):
    return " ".join(row.split()) + " "


class Session(unittest.TestCase):
    answer = SECONDS_A_CHARACTER

    def start(self, autoexec, tools=("WAITKEY.COM",), files=None):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
        programs += [os.path.join(ARGS.tools, name) for name in tools]
        self.session = harness.Session(ARGS, programs,
                                       ["@echo off", "SPEECH.COM > NUL", "QUORVANT.COM"] + autoexec,
                                       keyboard=True, files=files, answer=self.answer)
        self.addCleanup(self.session.close)
        self.assertTrue(self.session.wait_for_file("READY1.TXT", 60), self.session.dosbox_log())

    def frames_since(self, count):
        return self.session.listener.timed_frames()[count:]

    def count(self):
        return len(self.session.listener.timed_frames())

    def wait_frame(self, kind, payload=None, after=0, timeout=WAIT):
        """Waits for a frame after the first `after`; returns its (index, time)."""
        def seen():
            frames = self.session.listener.timed_frames()
            for i in range(after, len(frames)):
                if frames[i][1] == kind and (payload is None or frames[i][2] == payload):
                    return (i, frames[i][0])
            return None
        found = harness.wait_until(seen, timeout)
        self.assertIsNotNone(found, "no %s %r after %d: %r" % (
            kind, payload, after, self.session.listener.frames()[after:]))
        return found

    def says(self, after):
        return [p.decode("cp437") for _, k, p in self.frames_since(after) if k == "S" and p]

    def enter_review(self):
        mark = self.count()
        self.session.keys("ctrl+alt+p")
        return self.wait_frame("S", b"In screen review mode.", mark)[0] + 1

    def start_reading(self):
        self.start(["cls", "type TEXT.TXT", "WAITKEY.COM z1"], files={"TEXT.TXT": TEXT})
        after = self.enter_review()
        time.sleep(1.5)           # the announcement is spoken
        self.session.keys("r")
        first, _ = self.wait_frame("S", spoken(ROWS[0]).encode(), after)
        time.sleep(1.0)           # well inside the row (about 3.7 s of speech)
        return first


class Follows(Session):
    def test_a_key_stops_the_row_and_the_reading_goes_on_with_the_next(self):
        first = self.start_reading()
        self.assertEqual(self.says(first + 1), [], "row 2 waits while row 1 is spoken")
        pressed = time.monotonic()
        self.session.keys("Down")
        index, stopped = self.wait_frame("X", after=first + 1)
        self.assertLess(stopped - pressed, 0.5)
        self.wait_frame("S", spoken(ROWS[1]).encode(), index)
        # Esc ends the reading after the row it cuts; review mode stays.
        time.sleep(1.0)
        mark = self.count()
        self.session.keys("Escape")
        self.wait_frame("X", after=mark)
        time.sleep(2.0)
        said = self.says(mark)
        self.assertNotIn("Out of screen review mode.", said)
        self.assertEqual([s for s in said if s.startswith("Row")], [], "no row after Esc")
        self.session.keys("Escape")
        self.wait_frame("S", b"Out of screen review mode.", mark)
        self.session.keys("z")
        self.assertTrue(self.session.wait_for_file("KEYS1.TXT", WAIT))
        self.assertEqual(self.session.read("KEYS1.TXT")[:2], b"z,", "the program got only its z")

    def test_ctrl_stops_the_row_and_the_reading_goes_on_in_review_mode(self):
        first = self.start_reading()
        self.session.keys("ctrl")
        index, _ = self.wait_frame("X", after=first + 1)
        self.wait_frame("S", spoken(ROWS[1]).encode(), index)
        self.session.keys("Escape")
        time.sleep(1.0)
        self.session.keys("Escape")
        self.wait_frame("S", b"Out of screen review mode.", index)

    def test_a_reading_cut_by_ctrl_stays_paced(self):
        first = self.start_reading()
        self.session.keys("ctrl")
        index, _ = self.wait_frame("X", after=first + 1)
        second, _ = self.wait_frame("S", spoken(ROWS[1]).encode(), index)
        time.sleep(1.5)           # inside row 2
        self.assertEqual([s for s in self.says(second + 1) if s.startswith("Row")], [], "row 3 waits")
        self.assertIn("P", [k for _, k, _ in self.frames_since(second)], "row 2 is pinged")
        self.session.keys("Escape")
        self.wait_frame("X", after=second)
        time.sleep(2.0)
        self.assertNotIn("Out of screen review mode.", self.says(second), "Esc ended the reading only")
        self.session.keys("Escape")
        self.wait_frame("S", b"Out of screen review mode.", second)

    def test_the_print_screen_stand_in_stops_speech_before_review_mode(self):
        # Ctrl and Alt go down first (Ctrl stops what is said then); the P,
        # taken by the kit, must stop what chatter says since.
        self.start(["WAITKEY.COM z1", "POPWAIT.COM l2", "WAITKEY.COM z3"], ("WAITKEY.COM", "POPWAIT.COM"))
        mark = self.count()
        self.session.keys("ctrl+alt+1")
        opening, _ = self.wait_frame("S", b"In quorvant main.", mark)
        time.sleep(1.5)
        self.session.keys("c", "5")
        left, _ = self.wait_frame("S", b"Out of quorvant main.", opening)
        self.session.keys("z")
        self.assertTrue(self.session.wait_for_file("READY2.TXT", WAIT))
        self.session.keys("ctrl+alt+1")
        time.sleep(1.5)
        self.session.keys("5")   # POPWAIT writes its listing through the BIOS
        self.assertTrue(self.session.wait_for_file("DONE2.TXT", WAIT))
        self.session._xdotool("keydown", "ctrl")
        self.session._xdotool("keydown", "alt")
        time.sleep(0.5)
        pressed = self.count()    # after Ctrl's own stop
        self.session._xdotool("key", "p")
        self.session._xdotool("keyup", "alt")
        self.session._xdotool("keyup", "ctrl")
        entered, _ = self.wait_frame("S", b"In screen review mode.", pressed)
        self.assertIn("X", [k for _, k, _ in self.frames_since(pressed)[:entered - pressed]],
                      "a stop before the announcement")
        self.session.keys("Escape")
        self.wait_frame("S", b"Out of screen review mode.", entered)

    def test_esc_stops_a_spelled_row_at_once(self):
        self.start(["cls", "type TEXT.TXT", "WAITKEY.COM z1"], files={"TEXT.TXT": TEXT})
        after = self.enter_review()
        time.sleep(1.5)
        self.session.keys("Prior", "Down")   # the top-left corner, then row 2
        row, _ = self.wait_frame("S", spoken(ROWS[1]).encode(), after)
        time.sleep(5)
        self.session.keys("plus")
        first, _ = self.wait_frame("S", b"capital R", row + 1)
        time.sleep(0.3)
        self.session.keys("Escape")
        stop, _ = self.wait_frame("X", after=first + 1)
        time.sleep(1.5)
        spelled = [s for s in self.says(first) if s]
        self.assertLessEqual(len(spelled), 3, spelled)
        self.assertNotIn("Out of screen review mode.", spelled)

    def test_the_menus_opening_is_spoken_whole(self):
        self.start(["WAITKEY.COM z1"])
        mark = self.count()
        self.session.keys("ctrl+alt+1")
        opening, _ = self.wait_frame("S", b"In quorvant main.", mark)
        self.session.keys("x", "x")
        time.sleep(1.5)
        self.assertNotIn("X", [k for _, k, _ in self.frames_since(opening + 1)])
        self.session.keys("5")
        self.wait_frame("S", b"Out of quorvant main.", opening)

    def test_key_echo_cuts_each_name_with_the_next_key(self):
        self.start(["WAITKEY.COM z1"])
        mark = self.count()
        self.session.keys("ctrl+alt+1")
        opening, _ = self.wait_frame("S", b"In quorvant main.", mark)
        time.sleep(1.5)
        self.session.keys("3", "5")
        left, _ = self.wait_frame("S", b"Out of quorvant main.", opening)
        time.sleep(2.0)
        self.session.keys("a", "b", "c", delay=150)
        last, _ = self.wait_frame("S", b"C", left)
        kinds = [(k, p) for _, k, p in self.frames_since(left + 1) if k == "X" or (k == "S" and p)]
        self.assertEqual(kinds[-6:], [("X", b""), ("S", b"ay"), ("X", b""), ("S", b"B"),
                                      ("X", b""), ("S", b"C")])
        self.session.keys("z")
        self.assertTrue(self.session.wait_for_file("KEYS1.TXT", WAIT))
        self.assertEqual(self.session.read("KEYS1.TXT")[::2][:4], b"abcz")

    def test_ctrl_silences_chatter_and_the_program_gets_no_key(self):
        self.start(["WAITKEY.COM z1", "POPWAIT.COM l2", "WAITKEY.COM z3"], ("WAITKEY.COM", "POPWAIT.COM"))
        mark = self.count()
        self.session.keys("ctrl+alt+1")
        opening, _ = self.wait_frame("S", b"In quorvant main.", mark)
        time.sleep(1.5)
        self.session.keys("c", "5")
        left, _ = self.wait_frame("S", b"Out of quorvant main.", opening)
        self.session.keys("z")   # WAITKEY ends; POPWAIT waits for a pop-up
        self.assertTrue(self.session.wait_for_file("READY2.TXT", WAIT))
        self.session.keys("ctrl+alt+1")
        time.sleep(1.5)
        self.session.keys("5")   # POPWAIT now writes its listing through the BIOS
        self.assertTrue(self.session.wait_for_file("DONE2.TXT", WAIT))
        self.assertTrue(self.session.wait_for_file("READY3.TXT", WAIT))
        time.sleep(1.0)
        listener = self.session.listener
        self.assertTrue(listener.finishing, "the voice is still speaking the listing")
        pressed = self.count()
        self.session.keys("ctrl")
        self.wait_frame("X", after=pressed)
        self.assertTrue(harness.wait_until(lambda: not listener.finishing, 2), "still speaking")
        self.session.keys("z")
        self.assertTrue(self.session.wait_for_file("KEYS3.TXT", WAIT))
        self.assertEqual(self.session.read("KEYS3.TXT")[::2], b"z", "Ctrl gave the program no key")


class ThroughTheVoice(unittest.TestCase):
    """The same with the real voice, speaking in real time (into WAV files):
    its transcript shows the stop at the key and the reading going on only as
    the voice gets through each row."""

    def setUp(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "WAITKEY.COM")]
        self.session = harness.Session(ARGS, programs,
                                       ["@echo off", "SPEECH.COM > NUL", "QUORVANT.COM", "cls",
                                        "type TEXT.TXT", "WAITKEY.COM z1"],
                                       keyboard=True, files={"TEXT.TXT": TEXT}, voice="real time")
        self.addCleanup(self.session.close)
        self.assertTrue(self.session.wait_for_file("READY1.TXT", 60), self.session.voice.voice_log())

    def frames(self):
        return self.session.frames()

    def wait_frame(self, kind, payload=None, after=0, timeout=WAIT):
        def seen():
            frames = self.frames()
            for i in range(after, len(frames)):
                if frames[i][0] == kind and (payload is None or frames[i][1] == payload):
                    return i + 1
            return 0
        found = harness.wait_until(seen, timeout)
        self.assertTrue(found, "no %s %r after %d: %r" % (kind, payload, after, self.frames()[after:]))
        return found - 1

    def test_a_key_cuts_the_row_and_the_next_waits_for_the_voice(self):
        self.session.keys("ctrl+alt+p")
        entered = self.wait_frame("S", b"In screen review mode.")
        time.sleep(2.0)
        self.session.keys("r")
        first = self.wait_frame("S", spoken(ROWS[0]).encode(), entered)
        time.sleep(1.0)
        self.assertNotIn(("S", spoken(ROWS[1]).encode()), self.frames(), "row 2 waits for the voice")
        self.session.keys("Down")
        stop = self.wait_frame("X", after=first)
        second = self.wait_frame("S", spoken(ROWS[1]).encode(), stop)
        time.sleep(1.0)
        self.assertNotIn(("S", spoken(ROWS[2]).encode()), self.frames()[second:], "row 3 waits")
        self.session.keys("Escape")
        self.wait_frame("X", after=second)
        time.sleep(2.0)
        rows_after = [f for f in self.frames()[second + 1:] if f[0] == "S" and f[1].startswith(b"Row")]
        self.assertEqual(rows_after, [], "Esc ended the reading")
        self.session.keys("Escape")
        self.wait_frame("S", b"Out of screen review mode.", second)
        # The row cut by Down was spoken only in part.
        self.assertEqual(self.session.voice.errors(), [])


class Latency(unittest.TestCase):
    """Key press to stop frame, over many presses at a program's prompt."""

    def test_every_press_gives_a_stop_at_once(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "WAITKEY.COM")]
        with harness.Session(ARGS, programs, ["@echo off", "SPEECH.COM > NUL", "QUORVANT.COM",
                                              "WAITKEY.COM z1"], keyboard=True) as session:
            self.assertTrue(session.wait_for_file("READY1.TXT", 60))
            delays = []
            for _ in range(24):
                before = len(session.listener.timed_frames())
                pressed = time.monotonic()
                session.keys("a")
                found = harness.wait_until(
                    lambda: [t for t, k, _ in session.listener.timed_frames()[before:] if k == "X"], 5, 0.002)
                self.assertTrue(found, "no stop for a key press")
                delays.append(found[0] - pressed)
                time.sleep(0.2)
            print("key press -> stop frame: median %.1f ms, worst %.1f ms over %d presses" % (
                1000 * statistics.median(delays), 1000 * max(delays), len(delays)), file=sys.stderr)
            session.keys("z")
            self.assertTrue(session.wait_for_file("KEYS1.TXT", WAIT))
            self.assertEqual(session.read("KEYS1.TXT")[::2], b"a" * 24 + b"z")


class NoVoiceAnswering(Session):
    """With nobody answering (an older voice, a synthesiser on a cable):
    nothing is paced, nothing hangs, and every key still reaches its program."""
    answer = "never"

    def test_nothing_waits_and_every_key_reaches_review_mode(self):
        self.start(["cls", "type TEXT.TXT", "WAITKEY.COM z1"], files={"TEXT.TXT": TEXT})
        after = self.enter_review()
        self.session.keys("r")
        self.wait_frame("S", spoken(ROWS[-1]).encode(), after, timeout=10)
        self.session.keys("Escape")   # nothing was paced: the reading is over already
        self.wait_frame("S", b"Out of screen review mode.", after)
        self.session.keys("q", "z")
        self.assertTrue(self.session.wait_for_file("KEYS1.TXT", WAIT))
        self.assertEqual(self.session.read("KEYS1.TXT")[::2], b"qz")


class NoVoiceConnected(unittest.TestCase):
    """Nobody at the other end of COM1: loading carries on after its wait,
    review mode reads and leaves, and every key reaches its program."""

    def test_nothing_hangs(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "WAITKEY.COM")]
        autoexec = ["@echo off", "SPEECH.COM > LOAD.TXT", "QUORVANT.COM", "cls", "type TEXT.TXT",
                    "WAITKEY.COM z1"]
        with harness.Session(ARGS, programs, autoexec, keyboard=True, listening=False,
                             files={"TEXT.TXT": TEXT}) as session:
            self.assertTrue(session.wait_for_file("READY1.TXT", 60), session.dosbox_log())
            session.keys("ctrl+alt+p")
            time.sleep(1.0)
            session.keys("r", "Down", "question", "Escape")
            time.sleep(1.0)
            session.keys("q", "z")
            self.assertTrue(session.wait_for_file("KEYS1.TXT", WAIT), "a key was lost or review mode hung")
            self.assertEqual(session.read("KEYS1.TXT")[::2], b"qz")
            # DOS writes the redirected text out when the shell closes the file.
            self.assertTrue(session.wait_exit(60))
            self.assertIn("no answer; carrying on.", session.text("LOAD.TXT"))

    # DOSBox-X's nullmodem connects only when it starts, and with nobody
    # there it takes COM1 away; its SERIAL command connects it later.
    @unittest.skipUnless(ARGS.dosbox_x, "the SERIAL command is DOSBox-X's")
    def test_a_voice_connected_later_is_heard(self):
        voice = harness.Listener()
        try:
            programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
            autoexec = ["SPEECH.COM > LOAD.TXT",
                        "SERIAL 1 nullmodem server:127.0.0.1 port:%d transparent:1 > NUL" % voice.port,
                        "SPEECH.COM > LOAD2.TXT", "QUORVANT.COM"]
            with harness.Session(ARGS, programs, autoexec, listening=False) as session:
                self.assertTrue(session.wait_exit(60), session.dosbox_log())
                self.assertTrue(harness.wait_until(lambda: harness.utterances(voice.frames()), WAIT),
                                "nothing reached the voice connected later")
                self.assertEqual(harness.utterances(voice.frames())[0], "Press Alt & control & 1 to activate quorvant menu.")
                self.assertIn("no answer; carrying on.", session.text("LOAD.TXT"))
                self.assertEqual(session.text("LOAD2.TXT"),
                                 "Speech driver already installed; COM1 set up again.\n")
        finally:
            voice.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
