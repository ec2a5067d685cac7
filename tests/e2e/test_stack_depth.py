"""How deep QUORVANT.COM's three stacks have been, after a workload of real
key events in DOSBox that goes down the deep paths: key echo while typing at
the prompt, review mode (line and word moves, repeats, spelling, the status
report, reading to the end, a spelled reading, locate, another window, the
dictionary editor and the window form from inside it), the main menu (the
dictionary editor with a save, the window form, the scan line, review mode on
top of the menu, chatter) and chatter hearing a program write through the BIOS
and through DOS.

The start-up code paints the stacks with A5h, so what a stack never reached
still holds the paint: counted from the bottom up, the untouched bytes give
the deepest use. DOSCHECK.COM /D, typed at the prompt at the end, writes the
resident copy's data segment into DATA.BIN; where each stack lies in it comes
from the symbols of QUORVANT.COM.elf (read with nm, as the sizes may change).

Passes when each stack was painted and touched, and its deepest use is at
most 75% of its size. The numbers are printed either way.
"""

import argparse
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

ARGS, REST = harness.arguments()
_elf_option = argparse.ArgumentParser()
_elf_option.add_argument("--elf", help="QUORVANT.COM.elf (default: beside the build's dos folder)")
_known, REST = _elf_option.parse_known_args(REST)
ELF = _known.elf or os.path.join(ARGS.dos, os.pardir, "src", "platform", "dos", "obj",
                                 "QUORVANT.COM.elf")

WAIT = 30
PAINT = 0xA5
LIMIT = 0.75            # of each stack: a margin for paths the workload misses
HOLD_TICKS = 36         # POPWAIT acts only after a pop-up held it 9 ticks
ANNOUNCEMENT = "Press Alt & control & 1 to activate quorvant menu."
TEXT = (b"The quick brown fox jumps over the lazy dog.\r\n"
        b"A zebra crossing, then 42 more words to read.\r\n"
        b"Last line of the known screen.\r\n")


def symbols(elf):
    """name -> (value, size or None) for every symbol of the ELF; also the
    undefined ones (value None), as nm -S lists them."""
    found = {}
    listing = subprocess.run(["nm", "-S", elf], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        words = line.split()
        if len(words) == 2:                  # undefined: "w name"
            found[words[1]] = (None, None)
        elif len(words) == 3:
            found[words[2]] = (int(words[0], 16), None)
        elif len(words) == 4:
            found[words[3]] = (int(words[0], 16), int(words[1], 16))
    return found


def stack_layout(elf):
    """[(name, bottom, top, painted_top)]: where each stack lies in the
    data segment; painted_top is where the paint ends (the main stack's last
    16 bytes are in use while it is painted)."""
    table = symbols(elf)
    layout = []
    bottom, top = table["interrupt_stack_bottom"][0], table["interrupt_stack_top"][0]
    layout.append(("interrupt", bottom, top, top))
    bottom, top = table["main_stack_bottom"][0], table["main_stack_top"][0]
    layout.append(("main", bottom, top, top - 16))
    # The core's stack for background runs and chatter, painted at start-up too.
    value, size = table.get("private_stack", (None, None))
    if value is None or size is None:
        raise AssertionError("no private_stack among the symbols of " + elf)
    layout.append(("private", value, value + size, value + size))
    return layout


def depth(data, bottom, top, painted_top):
    """(deepest use in bytes, untouched bytes) of the stack [bottom, top)."""
    untouched = 0
    while bottom + untouched < painted_top and data[bottom + untouched] == PAINT:
        untouched += 1
    return top - bottom - untouched, untouched


class StackDepth(unittest.TestCase):
    def expect(self, text, after=0):
        index = self.session.wait_for_utterance(text, WAIT, after)
        self.assertIsNotNone(index, "%r not said after %d; said: %r" % (
            text, after, self.session.utterances()[after:]))
        return index + 1

    def heard(self, fragment, after):
        said = harness.wait_until(lambda: [t for t in self.session.utterances()[after:]
                                           if fragment in t], WAIT)
        self.assertTrue(said, "nothing with %r said; said: %r" % (
            fragment, self.session.utterances()[after:]))

    def mark(self):
        return len(self.session.utterances())

    def settle(self, quiet=1.0):
        """Waits until nothing new has been said for `quiet` seconds of the
        guest's clock."""
        def ticks():
            return self.session.guest_ticks() or 0
        count, since = self.mark(), ticks()
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.mark()
            if now != count:
                count, since = now, ticks()
            elif ticks() - since >= quiet * 18.2:
                return count
        self.fail("speech never went quiet; said: %r" % self.session.utterances()[-10:])

    def keys(self, *names):
        """Keys, then a wait for the speech they caused to end (keys typed
        while review mode reads are taken as its stop key)."""
        self.session.keys(*names)
        return self.settle()

    def chord(self, *names):
        """Modifiers pressed one after another, the key, then the releases,
        each a step of the guest's clock apart, as a person's hand gives
        them (a burst of three make codes within a microsecond is not)."""
        s = self.session
        for name in names[:-1]:
            s._xdotool("keydown", name)
            s.pace(120)
        s._xdotool("key", names[-1])
        s.pace(120)
        for name in reversed(names[:-1]):
            s._xdotool("keyup", name)
            s.pace(120)

    def at_prompt(self, line):
        self.session.type_text(line)
        self.session.keys("Return")

    def workload(self):
        s = self.session
        # Key echo on from the menu; then typing at the prompt.
        self.chord("ctrl", "alt", "1")
        seen = self.expect("In quorvant main.")
        s.keys("3", "5")
        seen = self.expect("Out of quorvant main.", seen)
        self.at_prompt("echo typed at the prompt> TYPED.TXT")
        self.assertTrue(s.wait_for_file("TYPED.TXT", WAIT), "the typed line never ran")
        self.assertGreater(self.settle(), seen + 10, "key echo said nothing")

        # Review mode over the known screen.
        seen = self.mark()
        self.chord("ctrl", "alt", "p")
        self.expect("In screen review mode.", seen)
        for group in (("Up", "Up", "Up", "Up", "Down"), ("Right", "Right", "Left", "Right"),
                      ("Home", "End", "Insert", "Delete"), ("plus",), ("minus",), ("f",), ("T",)):
            self.keys(*group)
        seen = self.mark()
        self.keys("question")
        self.expect("Say keys as you type=on", seen)
        seen = self.mark()
        self.keys("F2")
        self.heard("Active Window Now=", seen)
        self.keys("F1")
        self.keys("Page_Down", "Up", "Page_Up")
        # Locate, from the window's top left corner.
        seen = self.mark()
        s.keys("l")
        self.expect("locate", seen)
        s.type_text("zebra")
        s.keys("Return")
        self.expect("found at column ", seen)
        self.settle()
        # The dictionary editor (a load with no file yet, the view) and the
        # window form, from inside review mode.
        self.keys("d", "5", "3", "n", "Escape", "Escape")
        self.keys("w", "1", "Return", "2", "5", "1", "Return", "8", "0")
        seen = self.mark()
        s.keys("Escape")
        self.expect("Out of screen review mode.", seen)

        # A program that writes through the BIOS once a pop-up has held it.
        self.at_prompt("POPWAIT.COM b1")
        self.assertTrue(s.wait_for_file("READY1.TXT", WAIT), "POPWAIT did not start")
        seen = self.mark()
        self.chord("ctrl", "alt", "1")
        self.expect("In quorvant main.", seen)
        # The dictionary editor: add a word, view the entries.
        self.keys("2", "1")
        s.type_text("zebra")
        s.keys("Return")
        s.type_text("zeebrah")
        s.keys("Return")
        # View, then save: DOS's file calls from inside the pop-up.
        self.keys("3", "n", "b", "Escape", "4")
        self.assertTrue(harness.wait_until(lambda: os.path.exists(s.path("QUORVANT.DIC")), WAIT),
                        "the dictionary was not saved")
        self.keys("Escape")
        # The window form, the scan line on row 3, review mode over the menu.
        self.keys("1", "1", "Return", "2", "5", "1", "Return", "8", "0")
        self.keys("4", "3", "Return")
        seen = self.mark()
        self.chord("ctrl", "alt", "p")
        self.expect("In screen review mode.", seen)
        self.keys("Down", "Right", "question")
        s.keys("Escape")
        seen = self.expect("Out of screen review mode.", seen)
        # Chatter on; the menu is left after POPWAIT has been held long enough.
        s.keys("c")
        self.assertTrue(s.wait_ticks(HOLD_TICKS, WAIT), "the guest's clock stopped")
        s.keys("5")
        left = self.expect("Out of quorvant main.", seen)
        self.assertTrue(s.wait_for_file("DONE1.TXT", WAIT), "POPWAIT did not end")
        self.assertEqual(s.text("DONE1.TXT"), "ok")
        self.expect("Written through the BIOS.", left)
        # Chatter hearing a program write through DOS (INT 21h, INT 29h).
        self.at_prompt("DOSOUT.COM")
        heard = harness.wait_until(lambda: any(
            t.strip() == "Fast console output." for t in s.utterances()[left:]), WAIT)
        self.assertTrue(heard, "DOSOUT was not heard; said: %r" % s.utterances()[left:])
        self.at_prompt("dir")
        self.settle()

    def dump(self):
        """The resident copy's data segment, by DOSCHECK.COM /D typed at the prompt."""
        s = self.session
        self.at_prompt("DOSCHECK.COM /D")
        complete = harness.wait_until(lambda: os.path.exists(s.path("DATA.BIN")) and
                                      os.path.getsize(s.path("DATA.BIN")) == 65536, WAIT)
        self.assertTrue(complete, "DOSCHECK /D wrote no DATA.BIN of 64 KB")
        self.at_prompt("echo x> DUMPED.TXT")
        self.assertTrue(s.wait_for_file("DUMPED.TXT", WAIT), "the prompt did not come back")
        return s.read("DATA.BIN")

    def test_every_stack_keeps_a_margin_after_the_deep_paths(self):
        self.assertTrue(os.path.exists(ELF), "no ELF at " + ELF)
        layout = stack_layout(ELF)
        programs = [os.path.join(ARGS.dos, name) for name in
                    ("SPEECH.COM", "QUORVANT.COM", "DOSCHECK.COM")]
        programs += [os.path.join(ARGS.tools, "POPWAIT.COM"), os.path.join(ARGS.tools, "DOSOUT.COM")]
        autoexec = ["@echo off", "SPEECH.COM > NUL", "QUORVANT.COM", "cls", "type TEXT.TXT",
                    "echo x> READY0.TXT"]
        # Keys and waits go by the guest's own clock: under load the host's
        # typing reaches a held-back guest all at once.
        self.session = harness.Session(ARGS, programs, autoexec, keyboard=True, stay=True,
                                       files={"TEXT.TXT": TEXT}, clock=True)
        self.addCleanup(self.session.close)
        self.assertTrue(self.session.wait_for_file("READY0.TXT", 60), self.session.dosbox_log())
        self.expect(ANNOUNCEMENT)
        self.workload()
        data = self.dump()
        self.assertEqual(data[:2], b"\xcd\x20", "DATA.BIN does not start with a PSP")

        faults = []
        for name, bottom, top, painted_top in layout:
            size = top - bottom
            used, untouched = depth(data, bottom, top, painted_top)
            line = "stack %-9s deepest use %4d of %4d bytes (%3d%%)" % (
                name, used, size, 100 * used // size)
            if untouched == 0:
                faults.append("%s stack: no paint left at its bottom (overflow)" % name)
            elif untouched == painted_top - bottom:
                faults.append("%s stack: never touched" % name)
            elif used > LIMIT * size:
                faults.append("%s stack: %d of %d bytes used, more than %d%%" % (
                    name, used, size, int(100 * LIMIT)))
            print(line, flush=True)
        self.assertEqual(faults, [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + REST, verbosity=2)
