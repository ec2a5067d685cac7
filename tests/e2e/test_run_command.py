"""The run command (scripts/run) with stand-ins for the emulators and for
espeak-ng's command, and the real link and voice: the emulator is handed the
port the link took (the system's choice, not a fixed one) and is heard
through it, also when the transcript's folder is missing; when the voice
cannot start, no emulator is started, the run ends at once, and the reason is
said on the terminal and through espeak-ng.
"""

import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
RUN = os.path.join(ROOT, "scripts", "run")

# Connects where the emulator's serial line would, as DOSBox's nullmodem and
# QEMU's chardev do, and notes the port and what came back.
EMULATOR = textwrap.dedent(r'''
    #!/usr/bin/env python3
    import os, re, socket, sys
    args = " ".join(sys.argv[1:])
    if "-conf" in sys.argv:
        with open(sys.argv[sys.argv.index("-conf") + 1]) as f:
            conf = f.read()
        port = int(re.search(r"serial1=nullmodem server:127\.0\.0\.1 port:(\d+)", conf).group(1))
    else:
        port = int(re.search(r"socket,id=com1,host=127\.0\.0\.1,port=(\d+)", args).group(1))
    def frame(kind, payload):
        return bytes([1, ord(kind), len(payload)]) + payload + bytes([(ord(kind) + len(payload) + sum(payload)) & 255])
    line = socket.create_connection(("127.0.0.1", port), timeout=20)
    got = line.recv(1)
    line.sendall(frame("S", b"heard through the link") + frame("P", b"\x05"))
    got += line.recv(1)
    with open(os.path.join(os.environ["STAND_IN_NOTES"], os.path.basename(sys.argv[0])), "w") as notes:
        notes.write("port %d got %r\n" % (port, got))
''').lstrip()

ESPEAK = textwrap.dedent(r'''
    #!/bin/sh
    printf '%s\n' "$*" >>"$STAND_IN_NOTES/espeak-ng"
''').lstrip()


def read(path):
    with open(path) as f:
        return f.read()


class RunCommand(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="run-command-")
        self.bin = os.path.join(self.folder, "bin")
        self.notes = os.path.join(self.folder, "notes")
        os.makedirs(self.bin)
        os.makedirs(self.notes)
        for name, text in (("dosbox", EMULATOR), ("qemu-system-i386", EMULATOR), ("espeak-ng", ESPEAK)):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, stat.S_IRWXU)
        self.work = os.path.join(self.folder, "work")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.folder], check=False)

    def run_command(self, *options):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], STAND_IN_NOTES=self.notes,
                   QUORVANT_BUILD=ARGS.build, QUORVANT_WORK=self.work, QUORVANT_NO_BUILD="1")
        env.pop("QUORVANT_VOICE_PORT", None)
        floppy = os.path.join(self.folder, "freedos.img")
        if "--qemu" in options:
            if not shutil.which("mformat"):
                self.skipTest("no mtools for the FreeDOS floppy")
            subprocess.run(["mformat", "-C", "-f", "1440", "-i", floppy, "::"], check=True)
            env["QUORVANT_FREEDOS"] = floppy
        return subprocess.run(["bash", RUN, *options], env=env, capture_output=True, text=True, timeout=120)

    def note(self, name):
        path = os.path.join(self.notes, name)
        return read(path) if os.path.exists(path) else ""

    def link_port(self):
        found = re.search(r"listening on 127\.0\.0\.1 port (\d+)", read(os.path.join(self.work, "link.log")))
        self.assertIsNotNone(found)
        return int(found.group(1))

    def test_the_emulator_is_handed_the_links_port_and_heard_without_a_transcript_folder(self):
        missing = os.path.join(self.folder, "missing", "t.txt")
        for emulator, options in (("dosbox", ()), ("qemu-system-i386", ("--qemu", "--no-window"))):
            with self.subTest(emulator):
                done = self.run_command(*options, "--no-audio", "--transcript", missing)
                self.assertEqual(done.returncode, 0, done.stderr)
                port = self.link_port()
                self.assertEqual(self.note(emulator), "port %d got b'H\\x85'\n" % port, done.stderr)
                self.assertNotEqual(port, 5577, "the system's choice, not a fixed port")
                voice_log = read(os.path.join(self.work, "voice.log"))
                self.assertEqual(voice_log.count("cannot be written"), 1, voice_log)
                self.assertIn("cannot be written", done.stderr, "shown on the terminal")
                self.assertEqual(self.note("espeak-ng"), "", "with --no-audio nothing is said aloud")

    def test_no_emulator_when_the_voice_cannot_start(self):
        for emulator, options in (("dosbox", ()), ("qemu-system-i386", ("--qemu", "--no-window"))):
            with self.subTest(emulator):
                done = self.run_command(*options, "--no-audi")  # a voice option mistyped
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(self.note(emulator), "", "the emulator was started")
                why = "the voice could not start: unknown or incomplete option --no-audi."
                self.assertIn("quorvant: " + why, done.stderr)
                self.assertIn(why, self.note("espeak-ng"), "said aloud")
                voice_log = read(os.path.join(self.work, "voice.log"))
                self.assertLessEqual(voice_log.count("unknown or incomplete option"), 2, "no endless restarts")
                os.remove(os.path.join(self.notes, "espeak-ng"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder holding the voice, the link and dos/")
    ARGS, rest = parser.parse_known_args()
    for program in ("tools/voice/quorvant-voice", "tools/voice/quorvant-link", "dos/QUORVANT.COM", "dos/SPEECH.COM"):
        if not os.path.exists(os.path.join(ARGS.build, program)):
            print("not built: " + program)
            sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + rest)
