#!/usr/bin/env python3
"""Where the bytes of a linked DOS program go, by subsystem and kind.

Adds up the sized symbols of the linked program (nm -S) by the folder of the
source that defines them (core, speech, screen, ..., platform) and by kind:
resident code, constants, initialised data, .bss, the tables' rooms (the big
tables and the start-up room, resident only without a memory manager),
start-up code and start-up constants. The link is optimised across files, so each symbol is traced to
its object by name (the objects carry their own code too, so that objdump
reads their local symbols). What no sized symbol covers (the assembly routines, merged string
constants, alignment fill) is shown as "rest" of each kind; the stacks and
the PSP are left out.

Usage: resident-sizes.py <program.elf> <objects folder> [--top N]
"""
import glob
import os
import re
import subprocess
import sys

KINDS = ["code", "constants", "data", "bss", "tables", "start-up code", "start-up data", "far texts"]


def nm(path, *options):
    out = subprocess.run(["nm", *options, path], capture_output=True, text=True).stdout
    return [line.split() for line in out.split("\n") if line.strip()]


def subsystem_of_object(path):
    m = re.match(r"src_(platform_dos|[a-z]+)_", os.path.basename(path))
    if not m:
        return None
    return "platform" if m.group(1) == "platform_dos" else m.group(1)


def symbol_owners(folder):
    owners = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.o"))):
        owner = subsystem_of_object(path) or "platform"
        # objdump, not nm: nm reads the optimiser's symbol table of such an
        # object, which leaves out the file's local symbols.
        out = subprocess.run(["objdump", "-t", path], capture_output=True, text=True).stdout
        for line in out.split("\n"):
            parts = line.split()
            if len(parts) >= 5 and parts[-3] != "*UND*" and re.match(r"[0-9a-f]{8}$", parts[0]):
                owners.setdefault(parts[-1], owner)
    return owners


def word_at(elf, address):
    """The 16-bit word a data symbol holds, from the image's contents."""
    out = subprocess.run(["objdump", "-s", "--start-address=%d" % address,
                          "--stop-address=%d" % (address + 2), elf],
                         capture_output=True, text=True, check=True).stdout
    line = [l for l in out.split("\n") if re.match(r"\s*[0-9a-f]+ [0-9a-f]{4}", l)][0]
    data = bytes.fromhex(line.split()[1])
    return data[0] | data[1] << 8


def plain(name):
    return re.sub(r"\.(lto_priv|constprop|isra|part|cold)(\.\d+)?", "", name)


def main():
    elf, folder = sys.argv[1], sys.argv[2]
    top = int(sys.argv[sys.argv.index("--top") + 1]) if "--top" in sys.argv else 0
    owners = symbol_owners(folder)
    marks = {p[2]: int(p[0], 16) for p in nm(elf) if len(p) == 3}
    # Address ranges of each kind (code and data addresses are offsets in
    # their own segments, so the symbol's type letter tells which).
    ranges = {
        "code": (marks["resident_code_start"], marks["resident_code_end"], "tT"),
        "start-up code": (marks["transient_start"], marks["transient_end"], "tT"),
        "start-up data": (marks["startup_data_start"], marks["startup_data_end"], "rRdD"),
        # Kept with the big tables once the program is resident.
        "far texts": (marks["far_texts_start"], marks["far_texts_end"], "rRdD"),
        "constants": (0x100, marks["constants_end"], "rRdD"),
        "data": (marks["constants_end"], marks["data_end"], "rRdD"),
        "bss": (marks["bss_start"], marks["bss_end"], "bB"),
        # The big tables' room in our data and the start-up room (the review
        # snapshot's there): resident only when no memory manager holds the
        # tables.
        "tables": (marks["room_start"], marks["tables_end"], "bB"),
    }
    table, items = {}, []
    for parts in nm(elf, "-S", "--defined-only"):
        if len(parts) != 4:
            continue
        address, size, letter, name = int(parts[0], 16), int(parts[1], 16), parts[2], parts[3]
        for kind, (low, high, letters) in ranges.items():
            if letter in letters and low <= address < high:
                owner = owners.get(plain(name), "other")
                table[(owner, kind)] = table.get((owner, kind), 0) + size
                items.append((size, kind, owner, name))
                break
    for kind, (low, high, _) in ranges.items():
        covered = sum(v for (o, k), v in table.items() if k == kind)
        table[("rest", kind)] = (high - low) - covered
    systems = sorted({s for s, _ in table} - {"rest"}) + ["rest"]
    print("%-10s" % "bytes" + "".join("%15s" % k for k in KINDS) + "%10s" % "total")
    for s in systems:
        row = [table.get((s, k), 0) for k in KINDS]
        print("%-10s" % s + "".join("%15d" % v for v in row) + "%10d" % sum(row))
    totals = [sum(table.get((s, k), 0) for s in systems) for k in KINDS]
    print("%-10s" % "all" + "".join("%15d" % v for v in totals) + "%10d" % sum(totals))
    print("resident with the tables in XMS or EMS: %d bytes, in DOS memory: %d bytes "
          "and a block of %d bytes for the tables (the PSP included)"
          % (marks["kept_top_paragraphs"] * 16, marks["resident_top_paragraphs"] * 16,
             word_at(elf, marks["tables_block_paragraphs"]) * 16))
    if top:
        print("largest:")
        for size, kind, owner, name in sorted(items, reverse=True)[:top]:
            print("%7d  %-14s %-10s %s" % (size, kind, owner, name))


main()
