"""Quorvant in DOSBox heard through speech-dispatcher: the link and an engine
with --speech-dispatcher, which speaks through a speech-dispatcher of the
test's own (its espeak-ng module, its audio into a raw file through ALSA's
file plugin, its socket in the session folder). The start-up announcement and
a review line must be in the transcript, counted back as finished from the
service's notifications, and be sound in the service's output.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()
ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
SERVICE = "/usr/bin/speech-dispatcher"
MODULE = "/etc/speech-dispatcher/modules/espeak-ng.conf"
WAIT = 30


class Service:
    """A speech-dispatcher of our own, in a folder of its own."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quorvant-speechd-")
        for name in ("conf/modules", "home", "run"):
            os.makedirs(os.path.join(self.folder, name))
        shutil.copy(MODULE, os.path.join(self.folder, "conf", "modules"))
        with open(os.path.join(self.folder, "conf", "speechd.conf"), "w") as f:
            f.write('LogLevel 2\nLogDir "%s"\nAudioOutputMethod "alsa"\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    'DefaultModule espeak-ng\n' % self.folder)
        self.audio = os.path.join(self.folder, "audio.raw")
        with open(os.path.join(self.folder, "home", ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n' % self.audio)
        self.socket = os.path.join(self.folder, "run", "speechd.sock")
        environment = dict(os.environ, HOME=os.path.join(self.folder, "home"),
                           XDG_RUNTIME_DIR=os.path.join(self.folder, "run"))
        self.process = subprocess.Popen(
            [SERVICE, "-s", "-t", "0", "-C", os.path.join(self.folder, "conf"), "-c", "unix_socket",
             "-S", self.socket, "-L", self.folder], env=environment, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not harness.wait_until(lambda: os.path.exists(self.socket), 20):
            self.close()
            raise RuntimeError("speech-dispatcher did not start")

    def audio_bytes(self):
        return os.path.getsize(self.audio) if os.path.exists(self.audio) else 0

    def close(self):
        harness.end_processes([self.process])
        shutil.rmtree(self.folder, ignore_errors=True)


@unittest.skipUnless(os.path.exists(SERVICE) and os.path.exists(MODULE), "speech-dispatcher is not installed")
class ThroughSpeechDispatcher(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service()
        os.environ["SPEECHD_ADDRESS"] = "unix_socket:" + cls.service.socket   # for the engines
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM")]
        cls.session = harness.Session(ARGS, programs, ["SPEECH.COM > NUL", "QUORVANT.COM"],
                                      keyboard=True, voice=True, stay=True,
                                      voice_options=["--speech-dispatcher"])
        s = cls.session
        cls.announced = s.wait_for_utterance(ANNOUNCEMENT, WAIT)
        # Not paced (no ping): spoken once the service has made its sound.
        harness.wait_until(lambda: cls.service.audio_bytes() > 4000, WAIT)
        cls.sound_at_start = cls.service.audio_bytes()
        seen = len(s.utterances())
        s.keys("ctrl+alt+p")
        cls.entered = s.wait_for_utterance("In screen review mode.", WAIT, seen)
        count = len(s.utterances())
        s.keys("Up")
        cls.row = harness.wait_until(lambda: len(s.utterances()) > count, WAIT)
        s.keys("Escape")
        cls.left = s.wait_for_utterance("Out of screen review mode.", WAIT, seen)
        harness.wait_until(lambda: cls.pings() and cls.pings()[-1] in cls.echoes(), WAIT)

    @classmethod
    def pings(cls):
        """The sequence bytes of the pings the driver sent after its paced says."""
        return [payload[0] for kind, payload in cls.session.frames() if kind == "P"]

    @classmethod
    def echoes(cls):
        return [b & 0x7F for b in cls.session.replies() if b >= 0x80]

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.service.close()

    def test_the_announcement_and_a_review_line_are_spoken_by_the_service(self):
        log = self.session.voice.voice_log()
        self.assertNotIn("espeak-ng instead", log)
        self.assertIsNotNone(self.announced, log)
        self.assertGreater(self.sound_at_start, 4000, "the announcement made sound")
        self.assertIsNotNone(self.entered, self.session.utterances())
        self.assertTrue(self.row, self.session.utterances())
        self.assertIsNotNone(self.left, self.session.utterances())
        self.assertGreater(self.service.audio_bytes(), self.sound_at_start, "review mode made sound")

    def test_every_ping_is_echoed_from_the_services_notifications(self):
        # Review mode's says are paced: a ping follows each, echoed once the
        # service has said it has spoken everything before it.
        self.assertTrue(self.pings(), self.session.frames())
        self.assertEqual([p for p in self.pings() if p not in self.echoes()], [], self.session.replies())
        self.assertEqual(self.session.voice.errors(), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
