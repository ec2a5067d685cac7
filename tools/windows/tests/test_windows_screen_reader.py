"""quorvant-voice.exe under wine speaking through a screen reader's client
library: our stand-in with the documented calls, which records them. A say
reaches the screen reader's speak call and its ping is echoed once the text
would have been spoken (the older client cannot tell when speech ended); a
stop cancels the screen reader's speech and echoes the latest ping at once;
the newer client's call that returns when speech ended sets the echo; with
the screen reader not running, or no client library, the voice falls back to
SAPI (which speaks nothing under wine) and says so, and the transcript is
still written. The voice listens on 127.0.0.1 only."""

import argparse
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_programs  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--windows", required=True, help="folder with the .exe and the stub client libraries")
ARGS, REST = parser.parse_known_args()
ARGS.windows = os.path.abspath(ARGS.windows)
PREFIX = None


def frame(kind, payload=b""):
    body = bytes([ord(kind), len(payload)]) + payload
    return b"\x01" + body + bytes([sum(body) & 0xFF])


def read(name):
    with open(name, errors="replace") as f:
        return f.read()


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(0.02)


class Voice:
    """quorvant-voice.exe on its own port, with the machine's end a socket of ours."""

    def __init__(self, folder, *options, env=None):
        self.folder = folder
        self.log_name = os.path.join(folder, "voice.log")
        self.transcript = os.path.join(folder, "transcript.txt")
        self.calls_name = os.path.join(folder, "calls.txt")
        environment = dict(os.environ, QUORVANT_STUB_CLIENT_LOG=self.calls_name, **(env or {}))
        self.log = open(self.log_name, "w")
        self.process = subprocess.Popen(
            [wine_programs.wine(), os.path.join(ARGS.windows, "quorvant-voice.exe"), "--port", "0",
             "--transcript", self.transcript, "--log-replies", "--settings", os.path.join(folder, "none.conf")]
            + list(options), stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            env=environment, cwd=folder)
        port = wait_until(self._port, 60)
        if not port:
            self.close()
            raise RuntimeError("the voice did not listen: " + self.said())
        self.port = port
        self.machine = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.received = b""
        if not self.wait_replies(lambda r: b"H" in r, 20):
            raise RuntimeError("no greeting: " + self.said())

    def _port(self):
        found = re.search(r"listening on 127\.0\.0\.1 port (\d+)", self.said())
        if not found and self.process.poll() is not None:
            raise RuntimeError("the voice ended: " + self.said())
        return int(found.group(1)) if found else None

    def said(self):
        self.log.flush()
        with open(self.log_name, errors="replace") as f:
            return f.read()

    def calls(self):
        if not os.path.exists(self.calls_name):
            return []
        with open(self.calls_name, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def send(self, data):
        self.machine.sendall(data)

    def wait_replies(self, condition, timeout):
        def check():
            self.machine.settimeout(0.05)
            try:
                data = self.machine.recv(256)
                self.received += data
            except socket.timeout:
                pass
            return condition(self.received)
        return wait_until(check, timeout)

    def close(self):
        if getattr(self, "machine", None):
            self.machine.close()
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)
        self.log.close()


class ThroughTheScreenReader(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quorvant-screen-reader-")
        self.voices = []

    def tearDown(self):
        for v in self.voices:
            v.close()

    def voice(self, *options, env=None):
        v = Voice(self.folder, *options, env=env)
        self.voices.append(v)
        return v

    def stub(self, name="stub-screen-reader-client.dll"):
        return os.path.join(ARGS.windows, name)

    def test_says_reach_the_screen_reader_and_pings_wait_as_long_as_the_text(self):
        v = self.voice("--screen-reader-client", self.stub())
        line = "The quick brown fox jumps over the lazy dog, and then it runs far away."
        sent = time.monotonic()
        v.send(frame("S", line.encode()) + frame("P", b"\x07"))
        self.assertTrue(v.wait_replies(lambda r: b"\x87" in r, 20), v.said())
        waited = time.monotonic() - sent
        self.assertIn("speak " + line, v.calls())
        # Estimated from its length at speed 5 (175 words a minute): about
        # 4 s; the echo must not come before most of it.
        self.assertGreater(waited, 2.0, v.calls())
        self.assertNotIn("SAPI", v.said())

    def test_a_stop_cancels_the_screen_readers_speech_and_echoes_at_once(self):
        v = self.voice("--screen-reader-client", self.stub())
        v.send(frame("S", b"x" * 200) + frame("P", b"\x01") + frame("S", b"queued"))
        self.assertTrue(wait_until(lambda: any(c.startswith("speak x") for c in v.calls()), 20), v.calls())
        v.send(frame("X"))
        self.assertTrue(v.wait_replies(lambda r: b"\x81" in r, 5), v.said())
        self.assertTrue(wait_until(lambda: "cancel" in v.calls(), 5), v.calls())
        self.assertNotIn("speak queued", v.calls(), "a stop drops what was queued")

    def test_the_newer_client_tells_when_speech_ended(self):
        v = self.voice("--screen-reader-client", self.stub("stub-screen-reader-client-ends.dll"))
        v.send(frame("S", b"Hello") + frame("P", b"\x02"))
        self.assertTrue(v.wait_replies(lambda r: b"\x82" in r, 20), v.said())
        self.assertIn("ssml <speak>Hello</speak>", v.calls())
        v.send(frame("S", b"a" * 200) + frame("P", b"\x03"))  # 4 s in the stub, cut by the stop
        self.assertTrue(wait_until(lambda: any(c.startswith("ssml <speak>aaa") for c in v.calls()), 10))
        v.send(frame("X"))
        self.assertTrue(v.wait_replies(lambda r: b"\x83" in r, 3), v.said())
        self.assertTrue(wait_until(lambda: "cancel" in v.calls(), 5), v.calls())

    def test_without_a_running_screen_reader_sapi_is_next_and_the_transcript_goes_on(self):
        cases = (("not running", ["--screen-reader-client", self.stub()], {"QUORVANT_STUB_CLIENT_RUNNING": "no"},
                  "the screen reader is not running"),
                 ("no client library", ["--screen-reader-client", os.path.join(self.folder, "none.dll")], {},
                  "none.dll not found"))
        for name, options, env, why in cases:
            with self.subTest(name):
                v = self.voice(*options, env=env)
                v.send(frame("S", b"still written") + frame("P", b"\x04"))
                self.assertTrue(v.wait_replies(lambda r: b"\x84" in r, 20), v.said())
                log = v.said()
                self.assertIn(why, log)
                self.assertIn("SAPI", log, "SAPI tried next")
                self.assertTrue(wait_until(lambda: 'say "still written"' in read(v.transcript), 10))
                self.assertFalse(any(c.startswith("speak") for c in v.calls()), v.calls())
                v.close()
                self.voices.remove(v)
                os.remove(v.transcript)

    def test_named_screen_reader_only(self):
        v = self.voice("--screen-reader", "--screen-reader-client", self.stub(),
                       env={"QUORVANT_STUB_CLIENT_RUNNING": "no"})
        self.assertIn("the screen reader is not running", v.said())
        self.assertNotIn("SAPI", v.said(), "SAPI is not tried when the screen reader was named")

    def test_listens_on_loopback_only(self):
        v = self.voice("--screen-reader-client", self.stub())
        rows = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                for line in f.read().splitlines()[1:]:
                    fields = line.split()
                    host, port = fields[1].split(":")
                    if int(port, 16) == v.port and fields[3] == "0A":  # listening
                        rows.append(host)
        self.assertEqual(rows, ["0100007F"])


def main():
    global PREFIX
    if not wine_programs.wine():
        print("wine is not installed: the Windows programs' tests skipped")
        return 0
    PREFIX = wine_programs.Prefix()
    print("wine prefix made in %.1f s" % PREFIX.boot_seconds)
    try:
        program = unittest.main(argv=[sys.argv[0]] + REST, exit=False)
        return 0 if program.result.wasSuccessful() else 1
    finally:
        PREFIX.close()


if __name__ == "__main__":
    sys.exit(main())
