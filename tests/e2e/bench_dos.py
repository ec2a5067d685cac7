"""Foreground benchmark in DOSBox: BENCH.COM counts rounds of work over 36
ticks (emulated time, cycles fixed) without Quorvant, with Quorvant resident
and idle, with the scan line watched, and with chatter on while it writes
through the BIOS and through DOS (INT 21h), and with tracking on (/T), idle
and while BENCH.COM redraws the whole screen at every tick. Prints the counts and their
ratios to the run without Quorvant writing the same way; with --runs N,
each case N times and the ratios' minimum, median and maximum. The flood
cases write 10,000 lines as fast as they can and count the ticks they took,
so their ratio is the run without Quorvant's ticks to theirs. --only TEXT
runs the cases whose name holds TEXT (and the runs they are compared to);
--set dos.xms=false (repeatable) runs them all with that DOSBox setting.
Asserts nothing. Run: python3 tests/e2e/bench_dos.py --dos build/dos --tools build/tests/e2e/dos
With --freedos FLOPPY the same runs are made on FreeDOS, in QEMU (--machine
qemu, the default) or booted in DOSBox (--machine dosbox).
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402
import freedos_harness  # noqa: E402


SETTINGS = {}   # DOSBox settings over the harness's (--set section.name=value)


def run(args, quorvant, menu_keys=None, writes="", tail=""):
    """One DOSBox run of BENCH.COM; menu_keys are typed into the main menu first."""
    programs = [os.path.join(args.dos, "SPEECH.COM"), os.path.join(args.dos, "QUORVANT.COM"),
                os.path.join(args.tools, "BENCH.COM"), os.path.join(args.tools, "POPWAIT.COM")]
    autoexec = ["@echo off", "SPEECH.COM > NUL"]
    if quorvant:
        autoexec.append("QUORVANT.COM" + tail)
    if menu_keys:
        # Held still by the menu, POPWAIT.COM ends once it runs again: no key
        # is typed after the menu.
        autoexec.append("POPWAIT.COM w1")
    autoexec.append("BENCH.COM 1" + writes)
    if args.freedos:
        autoexec = autoexec[1:]        # the FreeDOS session begins with its own
        session = freedos_harness.Session(args, programs, autoexec, keyboard=bool(menu_keys),
                                          counted_time=True)
    else:
        session = harness.Session(args, programs, autoexec, keyboard=bool(menu_keys),
                                  clock=bool(menu_keys), settings=SETTINGS)
    with session:
        if menu_keys:
            if not session.wait_for_file("READY1.TXT", 60):
                return None
            session.keys("ctrl+alt+1")
            if session.wait_for_utterance("In quorvant main.", 30) is None:
                return None
            # The menu stays open 18 ticks of the guest's clock before its
            # last key: POPWAIT.COM counts itself held only after 9 ticks
            # standing still, and under -icount or a loaded host a second of
            # the host's is not a second of the guest's.
            session.keys(*menu_keys[:-1])
            if not session.wait_ticks(18, 30):
                return None
            session.keys(menu_keys[-1])
            left = session.wait_for_utterance("Out of quorvant main.", 30)
            if left is None:
                return None            # the menu did not take its keys
        if not session.wait_exit(900 if writes.isupper() else 180) or not session.wait_for_file("BENCH1.TXT", 10):
            return None
        if menu_keys and len(session.utterances()) <= left + 1:
            return None                # the setting was never heard at work after the menu
        return int(session.text("BENCH1.TXT").strip(), 16)


CASES = [
    ("without Quorvant", dict(quorvant=False)),
    ("Quorvant resident, idle", dict(quorvant=True)),
    ("scan line on row 1", dict(quorvant=True, menu_keys=["4", "1", "Return", "5"])),
    ("without Quorvant, BIOS writes", dict(quorvant=False, writes="b")),
    ("chatter on, BIOS writes", dict(quorvant=True, writes="b", menu_keys=["c", "5"])),
    ("without Quorvant, DOS writes", dict(quorvant=False, writes="d")),
    ("chatter on, DOS writes", dict(quorvant=True, writes="d", menu_keys=["c", "5"])),
    ("without Quorvant, BIOS flood", dict(quorvant=False, writes="B")),
    ("chatter on, BIOS flood", dict(quorvant=True, writes="B", menu_keys=["c", "5"])),
    ("without Quorvant, DOS flood", dict(quorvant=False, writes="D")),
    ("chatter on, DOS flood", dict(quorvant=True, writes="D", menu_keys=["c", "5"])),
    ("tracking on, idle", dict(quorvant=True, tail=" /T")),
    ("without Quorvant, redrawn a tick", dict(quorvant=False, writes="v")),
    ("tracking on, redrawn a tick", dict(quorvant=True, writes="v", tail=" /T")),
]


def main():
    if "--freedos" in sys.argv:
        args, _ = freedos_harness.arguments()
    else:
        args, _ = harness.arguments()
        args.freedos = None
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--only", default="")
    parser.add_argument("--set", action="append", default=[],
                        help="a DOSBox setting, e.g. dos.xms=false (the tables then go to EMS)")
    extra, _ = parser.parse_known_args(sys.argv[1:])
    for setting in extra.set:
        place, value = setting.split("=", 1)
        section, name = place.split(".", 1)
        SETTINGS.setdefault(section, {})[name] = value
    chosen = [name for name, _ in CASES if extra.only in name]
    wanted = {options.get("writes", "") for name, options in CASES if name in chosen}
    cases = [(name, options) for name, options in CASES
             if name in chosen or (not options["quorvant"] and options.get("writes", "") in wanted)]
    ratios = {name: [] for name, _ in cases}
    for number in range(extra.runs):
        if extra.runs > 1:
            print("run %d" % (number + 1))
        base = {}
        for name, options in cases:
            count = run(args, **options)
            writes = options.get("writes", "")
            reference = base.setdefault(writes, count)
            unit = "ticks" if writes.isupper() else "rounds"
            if count is None:
                print("%-32s not measured (the run, its menu keys or the setting failed)" % name)
            elif reference:
                ratio = reference / count if writes.isupper() else count / reference
                ratios[name].append(ratio)
                print("%-32s %10d %-6s %.3f" % (name, count, unit, ratio))
            else:
                print("%-32s %10d %s" % (name, count, unit))
    if extra.runs > 1:
        print("ratios over %d runs: min median max" % extra.runs)
        for name, found in ratios.items():
            if found:
                print("%-32s %.3f %.3f %.3f" % (name, min(found), statistics.median(found), max(found)))


if __name__ == "__main__":
    main()
