"""Soak run in DOSBox, not a CTest test: SOAK.COM writes through the BIOS and
straight into video memory once a tick and reads keys, while key echo is on,
the scan line is watched and chatter is on, and review mode (Ctrl+Alt+P) and
the main menu (Ctrl+Alt+1) are entered and left again and again by real key
events. At the end SOAK.COM's own checksum and key count must be intact, its
screen rows never found changed, DOSBox must still take keys, and after
QUORVANT /U `mem` must show the free memory it showed before installation.

    python3 tests/e2e/soak.py --dos build/dos --tools build/tests/e2e/dos [--minutes 10]
                              [--review-only] [--no-chatter]

--review-only leaves the main menu out (and with it the scan line and chatter,
which are set there); --no-chatter leaves chatter off. Prints a line per round of keys and a verdict; exit code
0 when everything held.
"""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_harness as harness  # noqa: E402

WAIT = 30
LETTERS = "qwerty"


def expected_checksum(rounds):
    """SOAK.COM's checksum after `rounds` rounds: each round's line twice."""
    value = 0
    for number in range(1, rounds + 1):
        line = ("Soak round %04X." % (number & 0xFFFF)).encode()
        for byte in line + line:
            value = ((((value << 1) | (value >> 15)) & 0xFFFF) + byte) & 0xFFFF
    return value


def free_memory(text):
    for line in text.splitlines():
        if "conventional" in line.lower():
            return line.strip()
    return None


class Soak:
    def __init__(self, session):
        self.session = session
        self.typed = 0
        self.typed_sum = 0
        self.failures = []

    def expect(self, text, after):
        index = self.session.wait_for_utterance(text, WAIT, after)
        if index is None:
            self.failures.append("%r not said after utterance %d" % (text, after))
            return None
        return index + 1

    def mark(self):
        return len(self.session.utterances())

    def review(self, first=False):
        seen = self.mark()
        self.session.keys("ctrl+alt+p")
        seen = self.expect("In screen review mode.", seen)
        if seen is None:
            return False
        self.session.keys("Up")
        if not harness.wait_until(lambda: self.mark() > seen, WAIT):
            self.failures.append("Up in review mode said nothing")
            return False
        if first:
            self.session.keys("e")                # key echo on
        self.session.keys("Down", "Escape")
        return self.expect("Out of screen review mode.", seen) is not None

    def menu(self, keys):
        seen = self.mark()
        self.session.keys("ctrl+alt+1")
        seen = self.expect("In quorvant main.", seen)
        if seen is None:
            return False
        self.session.keys(*keys)
        return self.expect("Out of quorvant main.", seen) is not None

    def type_keys(self, count):
        seen = self.mark()
        for i in range(count):
            letter = LETTERS[(self.typed + i) % len(LETTERS)]
            self.session.keys(letter)
            self.typed_sum += ord(letter)
        self.typed += count
        # Key echo names the last of them (upper-case names: "Q", "W", ...).
        last = LETTERS[(self.typed - 1) % len(LETTERS)].upper()
        return self.expect(last, seen) is not None


def main():
    extra = argparse.ArgumentParser()
    extra.add_argument("--minutes", type=float, default=10)
    extra.add_argument("--review-only", action="store_true")
    extra.add_argument("--no-chatter", action="store_true", help="leave chatter off")
    args, rest = harness.arguments()
    options = extra.parse_args(rest)
    programs = [os.path.join(args.dos, "SPEECH.COM"), os.path.join(args.dos, "QUORVANT.COM"),
                os.path.join(args.tools, "SOAK.COM")]
    autoexec = ["@echo off", "SPEECH.COM > NUL", "mem > MEM1.TXT", "QUORVANT.COM", "cls", "SOAK.COM",
                "QUORVANT.COM /U", "TICKS.COM", "mem > MEM2.TXT"]
    with harness.Session(args, programs, autoexec, keyboard=True) as session:
        soak = Soak(session)
        ok = session.wait_for_utterance("Press Alt & control & 1 to activate quorvant menu.", 60)
        if ok is None:
            print("FAIL Quorvant did not start")
            return 1
        started = time.monotonic()
        steps = soak.review(first=True)
        if steps and not options.review_only:
            # The scan line on row 1 (SOAK.COM rewrites it every tick), chatter on.
            steps = soak.menu(["4", "1", "Return"] + ([] if options.no_chatter else ["c"]) + ["5"])
        rounds = 0
        while steps and time.monotonic() - started < options.minutes * 60:
            rounds += 1
            steps = (soak.type_keys(3) and soak.review()
                     and (options.review_only or soak.menu(["9", "5"])))
            print("round %d at %.0f s: %s" % (rounds, time.monotonic() - started,
                                             "ok" if steps else "FAILED"), flush=True)
        session.keys("z")
        ended = session.wait_exit(120)
        failures = list(soak.failures)
        if not ended:
            failures.append("DOSBox did not finish its autoexec after z (not responsive)")
        report = session.text("SOAK.TXT") if os.path.exists(session.path("SOAK.TXT")) else ""
        fields = dict(re.findall(r"(\w+) ([0-9A-F]{4})", report))
        values = {name: int(value, 16) for name, value in fields.items()}
        if not values:
            failures.append("SOAK.TXT missing or unreadable: %r" % report)
        else:
            if values["checksum"] != expected_checksum(values["rounds"]):
                failures.append("checksum %04X, expected %04X for %d rounds" % (
                    values["checksum"], expected_checksum(values["rounds"]), values["rounds"]))
            if values["mismatches"]:
                failures.append("%d times a row of SOAK.COM was not as it left it" % values["mismatches"])
            if (values["keys"], values["keysum"]) != (soak.typed & 0xFFFF, soak.typed_sum & 0xFFFF):
                failures.append("SOAK.COM read %d keys (sum %d), %d typed (sum %d)" % (
                    values["keys"], values["keysum"], soak.typed, soak.typed_sum))
        memory = [free_memory(session.text(name)) if os.path.exists(session.path(name)) else None
                  for name in ("MEM1.TXT", "MEM2.TXT")]
        if memory[0] is None or memory[0] != memory[1]:
            failures.append("free memory before installation %r, after /U %r" % tuple(memory))
        if session.listener.errors():
            failures.append("bad frames: %r" % session.listener.errors()[:5])
        minutes = (time.monotonic() - started) / 60
        print("%.1f minutes, %d rounds of keys, review mode%s%s; SOAK.COM: %s" % (
            minutes, rounds, "" if options.review_only else " and main menu",
            ", chatter off" if options.no_chatter or options.review_only else "", report.strip()))
        print("%d utterances; free memory %s" % (len(session.utterances()), memory[1]))
        for failure in failures:
            print("FAIL " + failure)
        print("soak %s" % ("held" if not failures else "FAILED"))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
