"""FreeDOS's shell, COMMAND.COM, running a batch of ECHO and TYPE lines while
Shift is pressed every half second, with SPEECH.COM and QUORVANT.COM
resident: every round of the batch must run and write what it should. A key
that changed the shell's flags has garbled its output, aborted the batch and
ended in "Divide error" before.

The batch writes each round's lines into OUT.TXT (and the same onto the
screen), runs a program, and goes round again until a key is typed; at its
end DONE.TXT. OUT.TXT must be whole rounds, byte for byte. On FreeDOS (--machine qemu|dosbox) the batch is called
from the autoexec; on DOSBox's own DOS (--machine dos) FreeDOS's COMMAND.COM,
taken from the floppy, runs it as a program (/C).
"""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machines  # noqa: E402
from key_steps import ANNOUNCEMENT, WAIT  # noqa: E402

ARGS, REST = machines.arguments()
KNOWN = b"".join(b"Line %02d of the known file: the quick brown fox.\r\n" % n for n in range(1, 7))
ROUND = b"A round of the batch.\r\n" + KNOWN
PRESSES = 40
SECONDS_BETWEEN_KEYS = 0.5
# The batch: each round ECHOes and TYPEs into OUT.TXT and onto the screen,
# runs a program and loops until a key is typed.
BATCH = b"".join(line + b"\r\n" for line in [
    b"@echo off", b"if exist OUT.TXT del OUT.TXT", b":again",
    b"echo A round of the batch.>> OUT.TXT", b"type KNOWN.TXT >> OUT.TXT",
    b"echo A round on the screen.", b"type KNOWN.TXT",
    b"KEYHIT.COM", b"if not errorlevel 1 goto again", b"echo done> DONE.TXT"])


class BatchUnderKeys(unittest.TestCase):
    def test_a_batch_of_type_and_echo_runs_whole_while_shift_is_pressed(self):
        programs = [os.path.join(ARGS.dos, "SPEECH.COM"), os.path.join(ARGS.dos, "QUORVANT.COM"),
                    os.path.join(ARGS.tools, "KEYHIT.COM")]
        if ARGS.machine == "dos":
            folder = tempfile.mkdtemp(prefix="quorvant-shell-")
            self.addCleanup(shutil.rmtree, folder, True)
            programs.append(machines.from_floppy(ARGS, "COMMAND.COM", folder))
            run = "COMMAND.COM /C BATCH.BAT"
        else:
            run = "call BATCH.BAT"
        session = machines.Session(ARGS, programs, ["SPEECH.COM > NUL", "QUORVANT.COM", run],
                                   keyboard=True, files={"BATCH.BAT": BATCH, "KNOWN.TXT": KNOWN})
        self.addCleanup(session.close)
        self.assertIsNotNone(session.wait_for_utterance(ANNOUNCEMENT, 60), session.dosbox_log())
        for _ in range(PRESSES):
            session.keys("shift")
            time.sleep(SECONDS_BETWEEN_KEYS)
        # Only a key ends the batch: done before it, the batch was cut short.
        self.assertFalse(session.exists("DONE.TXT"), "the batch ended before its key")
        session.keys("z")
        done = session.wait_for_file("DONE.TXT", WAIT)
        out = session.read("OUT.TXT") if session.exists("OUT.TXT") else b""
        rounds = len(out) // len(ROUND)
        print("%s: %d presses, %d rounds, %d bytes" % (ARGS.machine, PRESSES, rounds, len(out)))
        self.assertTrue(done, "the batch never ended; %d bytes written" % len(out))
        self.assertGreater(rounds, 1)
        self.assertEqual(out, ROUND * rounds)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
