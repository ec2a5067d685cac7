"""The machine of a session that runs the same everywhere: DOSBox's own DOS,
or, given --freedos, FreeDOS in QEMU or booted in DOSBox (--machine).
The autoexec lines are the test's own; each machine adds its beginning
(`@echo off` where it has none) and its end."""

import sys

import dosbox_harness as harness
import freedos_harness


def arguments():
    """The DOSBox tests' command line, and the FreeDOS machine's when --freedos is given."""
    if "--freedos" in sys.argv:
        return freedos_harness.arguments()
    args, rest = harness.arguments()
    args.freedos = None
    args.machine = "dos"
    return args, rest


def Session(args, programs, autoexec, **options):
    if args.freedos:
        return freedos_harness.Session(args, programs, autoexec, **options)
    return harness.Session(args, programs, ["@echo off"] + list(autoexec), **options)
