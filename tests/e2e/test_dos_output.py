"""Chatter of DOS's own console output, with real keys and the real voice:
chatter switched on in the main menu (C), then commands typed at the prompt.

- DOSBox's own DOS: a program of ours (DOSOUT.COM) writing through INT 21h
  (09h, 40h, 02h) and INT 29h is heard once, in order; redirected into a
  file, only its INT 29h line (which goes to the screen whatever standard
  output is) is heard. After QUORVANT /U, DOS still works and nothing is heard. DOSBox's own shell and its Z: programs (DIR, TYPE,
  MEM) write from inside the emulator, through no vector at all, and stay
  unheard (README).
- A flood (BENCH.COM 1D: 10,000 lines through INT 21h) is more than the
  serial line carries: what is heard of it is whole lines, then "skipped",
  once, after the flood; the next program is heard whole, with no marker.
- A real shell in DOSBox (FreeDOS's COMMAND.COM, /C): its DIR and TYPE are
  heard once; DIR > FILE not at all.
- FreeDOS booted in DOSBox, where the kernel writes through INT 29h and the
  BIOS: DIR, TYPE and DOSOUT once each, not twice.

The FreeDOS parts need the boot floppy (FREEDOS_IMAGE below, or the
QUORVANT_FREEDOS_IMAGE variable) and mtools; they say so and are skipped
without them. The image is copied before anything is written to it.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()
HERE = os.path.dirname(os.path.abspath(__file__))
FREEDOS_IMAGE = os.environ.get("QUORVANT_FREEDOS_IMAGE", os.path.join(
    HERE, "..", "..", "..", "shared", "freedos", "freedos-boot-1440k.img"))
WAIT = 30
ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
REMOVED = "quorvant has been removed from memory."
LINES = ["Printed by DOS.", "Written to standard output.", "One character at a time.",
         "Fast console output."]
SAMPLE = b"Apples and pears.\r\nThe end.\r\n"
# Words heard once each when a text is heard once: a text heard twice, even
# in pieces that interleave, has each of them twice.
DIR_WORDS = ["drive", "Directory", "SAMPLE"]
TYPE_WORDS = ["Apples", "pears", "end"]
DOSOUT_WORDS = ["Printed", "standard", "character", "Fast"]


def freedos_missing():
    if not os.path.exists(FREEDOS_IMAGE):
        return "no FreeDOS boot floppy at %s" % FREEDOS_IMAGE
    if not shutil.which("mcopy"):
        return "mtools (mcopy) missing"
    return None


def heard_text(texts):
    """What was said as one text: the utterances joined, runs of spaces made one."""
    return re.sub(" +", " ", "".join(texts))


class Prompt(unittest.TestCase):
    """One DOSBox session at the prompt, chatter switched on first; its waits
    on the guest's own clock (TICKOUT.COM, loaded first)."""
    autoexec = ["@echo off", "SPEECH.COM > NUL", "QUORVANT.COM"]
    clock = True

    def open_session(self, programs, files):
        self.session = harness.Session(ARGS, programs, self.autoexec, keyboard=True, voice=True,
                                       stay=True, files=files, clock=self.clock)
        self.addCleanup(self.session.close)
        self.assertIsNotNone(self.session.wait_for_utterance(ANNOUNCEMENT, 60),
                             self.session.dosbox_log())
        seen = self.mark()
        self.session.keys("ctrl+alt+1")
        seen = self.expect("In quorvant main.", seen)
        self.session.keys("c", "5")
        self.expect("Out of quorvant main.", seen)
        self.assertTrue(self.session.wait_ticks(18, WAIT), "the guest's clock stood still")

    def mark(self):
        return len(self.session.utterances())

    def expect(self, text, after):
        index = self.session.wait_for_utterance(text, WAIT, after)
        self.assertIsNotNone(index, "%r not said after %d; said: %r" % (
            text, after, self.session.utterances()[after:]))
        return index + 1

    def command(self, line, quiet=2.5):
        """Types a command line and Enter; what was said while it ran (a
        listing without full stops comes after the quiet spell), once nothing
        more has been said for `quiet` seconds of the guest's clock (a loaded
        host slows the guest and its output, not its clock's ticks): the
        texts as spoken, so that joined they give back the text as written."""
        seen = self.mark()
        self.session.type_text(line)
        self.session.keys("Return")
        harness.wait_for_quiet(self.session, quiet, WAIT)
        return [t for t in self.session.utterances()[seen:] if t.strip()]

    def lines_of(self, line):
        """What a command made heard, each utterance without its spaces around."""
        return [t.strip() for t in self.command(line)]

    def assert_once(self, texts, words):
        heard = heard_text(texts)
        for word in words:
            self.assertEqual(len(re.findall(r"\b%s\b" % word, heard)), 1, "%r in %r" % (word, heard))


class DosboxDos(Prompt):
    def test_a_program_writing_through_dos_is_heard_once_and_not_when_redirected(self):
        self.open_session([os.path.join(ARGS.dos, "SPEECH.COM"),
                           os.path.join(ARGS.dos, "QUORVANT.COM"),
                           os.path.join(ARGS.tools, "DOSOUT.COM")], {"SAMPLE.TXT": SAMPLE})
        self.assertEqual(self.lines_of("DOSOUT"), LINES)
        self.assertEqual(self.lines_of("DOSOUT > X.TXT"), LINES[3:])
        self.assertEqual(self.session.text("X.TXT"), "".join(line + "\n" for line in LINES[:3]))
        # Still listening after the redirection.
        self.assertEqual(self.lines_of("DOSOUT"), LINES)
        # Removal gives DOS its vectors back: DOS still works, and nothing is heard.
        seen = self.mark()
        self.session.type_text("QUORVANT /U")
        self.session.keys("Return")
        self.expect(REMOVED, seen)
        self.assertTrue(self.session.wait_ticks(18, WAIT), "the guest's clock stood still")
        self.assertEqual(self.lines_of("DOSOUT"), [])
        self.command("DOSOUT > Z.TXT")
        self.assertEqual(self.session.text("Z.TXT"), self.session.text("X.TXT"))

    def test_a_flood_is_heard_in_whole_lines_then_skipped_once(self):
        self.open_session([os.path.join(ARGS.dos, "SPEECH.COM"),
                           os.path.join(ARGS.dos, "QUORVANT.COM"),
                           os.path.join(ARGS.tools, "DOSOUT.COM"),
                           os.path.join(ARGS.tools, "BENCH.COM")], {})
        seen = self.mark()
        self.session.type_text("BENCH 1D")
        self.session.keys("Return")
        after = self.expect("skipped", seen)
        flood = [t.strip() for t in self.session.utterances()[seen:after - 1] if t.strip()]
        self.assertTrue(flood)
        self.assertLess(len(flood), 10000)
        self.assertEqual(set(flood), {"A line of a flood of output."})
        self.assertEqual(self.lines_of("DOSOUT"), LINES)
        self.assertEqual([t for t in self.session.utterances()[seen:] if t.strip() == "skipped"],
                         ["skipped"])


@unittest.skipIf(freedos_missing(), freedos_missing())
class FreeDos(Prompt):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quorvant-freedos-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.image = os.path.join(self.folder, "FD.IMG")
        shutil.copy(FREEDOS_IMAGE, self.image)
        os.chmod(self.image, 0o644)

    def from_image(self, name):
        path = os.path.join(self.folder, name)
        subprocess.run(["mcopy", "-o", "-i", self.image, "::" + name, path], check=True)
        return path

    def onto_image(self, path, name=None):
        subprocess.run(["mcopy", "-o", "-i", self.image, path, "::" + (name or "")], check=True)

    def test_a_real_shell_in_dosbox_is_heard_once(self):
        shell = self.from_image("COMMAND.COM")
        self.open_session([os.path.join(ARGS.dos, "SPEECH.COM"),
                           os.path.join(ARGS.dos, "QUORVANT.COM"), shell], {"SAMPLE.TXT": SAMPLE})
        self.assert_once(self.command("COMMAND /C DIR"), DIR_WORDS)
        self.assert_once(self.command("COMMAND /C TYPE SAMPLE.TXT"), TYPE_WORDS)
        self.assertEqual(self.command("COMMAND /C DIR > Y.TXT"), [])
        self.assertIn("SAMPLE", self.session.text("Y.TXT"))

    def freedos_command(self, line):
        texts = self.command(line, 3.5)
        # Now and then FreeDOS's console input fails while a line is typed,
        # with Quorvant and the speech driver resident and chatter on, also
        # when chatter hears the BIOS alone: the shell then asks "(A)bort,
        # (I)gnore, (R)etry, (F)ail?" and what follows says nothing of chatter.
        if "Error reading from device CON" in heard_text(texts):
            self.skipTest("FreeDOS failed reading the console: %r" % heard_text(texts))
        return texts

    def test_freedos_booted_in_dosbox_speaks_each_text_once(self):
        for program in (os.path.join(ARGS.dos, "SPEECH.COM"),
                        os.path.join(ARGS.dos, "QUORVANT.COM"),
                        os.path.join(ARGS.tools, "DOSOUT.COM"), harness.tickout(ARGS)):
            self.onto_image(program)
        for name, data in (("SAMPLE.TXT", SAMPLE),
                           ("AUTOEXEC.BAT", b"@ECHO OFF\r\nTICKOUT.COM\r\nSPEECH.COM > NUL\r\n"
                                            b"QUORVANT.COM\r\n")):
            path = os.path.join(self.folder, name)
            with open(path, "wb") as f:
                f.write(data)
            self.onto_image(path, name)
        with open(self.image, "rb") as f:
            floppy = f.read()
        self.autoexec = ["boot FD.IMG"]
        self.clock = "line"              # FreeDOS loads TICKOUT.COM itself
        self.open_session([], {"FD.IMG": floppy})
        # FreeDOS's shell echoes the typed line through DOS too: it is heard
        # with what follows.
        self.assert_once(self.freedos_command("dir"), DIR_WORDS)
        self.assert_once(self.freedos_command("type sample.txt"), TYPE_WORDS)
        self.assert_once(self.freedos_command("dosout"), DOSOUT_WORDS)
        redirected = heard_text(self.freedos_command("dir > y.txt"))
        for word in DIR_WORDS:
            self.assertNotIn(word, redirected)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
