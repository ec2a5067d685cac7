"""FreeDOS, a real DOS kernel and shell, as the machine of an e2e session:
in QEMU with no display (qemu_harness.QemuSession), or booted inside DOSBox
from the same floppy (DosboxBootSession), where DOSBox's BIOS meets a real
kernel. Both have the interface of dosbox_harness.Session that the FreeDOS
tests use, so one test runs on either (--machine).
"""

import argparse
import os
import shutil
import tempfile

import dosbox_harness as harness
import qemu_harness


def arguments():
    """The DOSBox tests' command line, and the floppy, QEMU and the machine."""
    known, rest = harness.arguments()
    parser = argparse.ArgumentParser()
    parser.add_argument("--freedos", required=True, help="the FreeDOS boot floppy (not written)")
    parser.add_argument("--qemu", default="qemu-system-i386")
    parser.add_argument("--machine", choices=("qemu", "dosbox"), default="qemu")
    parser.add_argument("--elf", help="QUORVANT.COM.elf, for the places of its variables")
    more, rest = parser.parse_known_args(rest)
    for name, value in vars(more).items():
        setattr(known, name, value)
    return known, rest


class DosboxBootSession(qemu_harness.FloppyFiles, harness.Steps):
    """DOSBox booting a copy of the FreeDOS floppy (`boot`); files are read
    back from the floppy, which DOSBox writes as FreeDOS writes it."""

    IMAGE = "FREEDOS.IMG"

    def __init__(self, args, programs, autoexec, keyboard=False, cycles=20000, files=None,
                 listening=True, voice=False, stay=False, counted_time=False):
        # counted_time: DOSBox's fixed cycles are counted time already.
        self.args = args
        self.session = None
        self.staging = tempfile.mkdtemp(prefix="quorvant-freedos-")
        try:
            floppy = qemu_harness.Floppy(args.freedos, os.path.join(self.staging, self.IMAGE))
            # The guest's clock: TICKOUT.COM loaded by FreeDOS, first.
            for program in harness.with_ticks(args, [harness.tickout(args)] + list(programs)):
                floppy.put_file(program)
            for name, data in (files or {}).items():
                floppy.put(name, data)
            floppy.autoexec(qemu_harness.autoexec_lines(["TICKOUT.COM"] + list(autoexec), stay))
            self.session = harness.Session(args, [floppy.name], ["boot " + self.IMAGE],
                                           keyboard=keyboard, cycles=cycles, listening=listening,
                                           voice=voice, stay=True, clock="line")
            floppy.name = self.session.path(self.IMAGE)
            self.floppy = floppy
        except BaseException:
            self.close()
            raise
        self.listener = self.session.listener
        self.voice = self.session.voice

    # Keys and the window as the DOSBox session has them.
    def keys(self, *names, delay=120):
        self.session.keys(*names, delay=delay)

    def type_text(self, text, delay=120):
        self.session.type_text(text, delay=delay)

    def screen_image(self, first_row, rows):
        return self.session.screen_image(first_row, rows)

    def guest_ticks(self):
        return self.session.guest_ticks()

    def has_clock(self):
        return True

    def screenshot(self, name):
        self.session.screenshot(name)

    @property
    def folder(self):
        return self.session.folder

    def dosbox_log(self):
        return self.session.dosbox_log()

    def close(self):
        if self.session is not None:
            self.session.close()
        shutil.rmtree(self.staging, ignore_errors=True)


def Session(args, programs, autoexec, **options):
    """The session on the machine --machine names."""
    if args.machine == "dosbox":
        return DosboxBootSession(args, programs, autoexec, **options)
    return qemu_harness.QemuSession(args, programs, autoexec, **options)
