"""The machine of a session that runs the same everywhere (--machine): DOSBox's
own DOS ("dos", the default), or FreeDOS from the --freedos floppy in QEMU
("qemu") or booted in DOSBox ("dosbox"). The autoexec lines are the test's
own; each machine adds its beginning (`@echo off` where it has none) and its
end."""

import argparse
import subprocess

import dosbox_harness as harness
import freedos_harness


def arguments():
    """The DOSBox tests' command line, the machine and what FreeDOS needs."""
    known, rest = harness.arguments()
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", choices=("dos", "qemu", "dosbox"), default="dos")
    parser.add_argument("--freedos", help="the FreeDOS boot floppy (not written)")
    parser.add_argument("--qemu", default="qemu-system-i386")
    parser.add_argument("--elf", help="QUORVANT.COM.elf")
    more, rest = parser.parse_known_args(rest)
    if more.machine != "dos" and not more.freedos:
        parser.error("--machine %s needs --freedos" % more.machine)
    for name, value in vars(more).items():
        setattr(known, name, value)
    return known, rest


def Session(args, programs, autoexec, **options):
    if args.machine == "dos":
        return harness.Session(args, programs, ["@echo off"] + list(autoexec), **options)
    return freedos_harness.Session(args, programs, autoexec, **options)


def from_floppy(args, name, folder):
    """A file of the FreeDOS floppy (its shell, COMMAND.COM), copied into `folder`."""
    path = "%s/%s" % (folder, name)
    subprocess.run(["mcopy", "-o", "-i", args.freedos, "::" + name, path], check=True,
                   capture_output=True, timeout=30)
    return path
