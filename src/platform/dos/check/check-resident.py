#!/usr/bin/env python3
"""Checks that nothing resident refers to the start-up code.

The start-up code and its texts (sections .transient and .transient_data of
the linked program, see quorvant.ld) are overwritten once the program is
resident; a call or address from resident code or data into them would reach
whatever the start-up room holds then. The program is linked with its
relocations kept (ld -q); every relocation in .text or .data whose target
lies in those sections is reported, except the calls listed in
BEFORE_RESIDENT, which are made only before the program goes resident.

Usage: check-resident.py <program.elf>    exit code 0 when clean, 1 otherwise
"""
import struct
import sys

# (calling routine, called routine): made only before going resident.
BEFORE_RESIDENT = {
    # The kit calls slot 5 with 0 inside DoTsrInit, before DOS keeps the
    # program; afterwards only with 1, the farewell.
    ("_Z15install_routineh", "_ZN12_GLOBAL__N_112post_installEv"),
}

R_386_32, R_386_PC32, R_386_16, R_386_PC16 = 1, 2, 20, 21


def sections(data):
    (shoff,) = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    table = []
    for i in range(shnum):
        name, kind, _flags, addr, offset, size, link, info, _align, entsize = struct.unpack_from(
            "<IIIIIIIIII", data, shoff + i * shentsize)
        table.append(dict(name=name, type=kind, addr=addr, offset=offset, size=size,
                          link=link, info=info, entsize=entsize))
    names = table[shstrndx]
    for s in table:
        end = data.index(b"\0", names["offset"] + s["name"])
        s["name"] = data[names["offset"] + s["name"]:end].decode()
    return table


def symbols(data, table):
    symtab = next(s for s in table if s["type"] == 2)
    strtab = table[symtab["link"]]
    result = []
    for i in range(symtab["size"] // 16):
        name, value, size, info, _other, shndx = struct.unpack_from(
            "<IIIBBH", data, symtab["offset"] + i * 16)
        end = data.index(b"\0", strtab["offset"] + name)
        result.append(dict(name=data[strtab["offset"] + name:end].decode(), value=value,
                           size=size, type=info & 15, shndx=shndx))
    return result


def routine_at(routines, address):
    for r in routines:
        if r["value"] <= address < r["value"] + max(r["size"], 1):
            return r["name"]
    return "?"


def main():
    data = open(sys.argv[1], "rb").read()
    table = sections(data)
    index = {s["name"]: i for i, s in enumerate(table)}
    syms = symbols(data, table)
    startup_sections = {index[".transient"], index.get(".transient_data", -1)}
    transient = table[index[".transient"]]
    functions = [s for s in syms if s["type"] == 2]
    resident = [f for f in functions if f["shndx"] == index[".text"]]
    startup = [f for f in functions if f["shndx"] == index[".transient"]]
    faults = 0
    checked = 0
    for rel in table:
        if rel["type"] != 9:  # SHT_REL
            continue
        target_section = table[rel["info"]]
        if target_section["name"] not in (".text", ".data"):
            continue  # start-up code and texts may use anything
        in_code = target_section["name"] == ".text"
        for i in range(rel["size"] // 8):
            where, info = struct.unpack_from("<II", data, rel["offset"] + i * 8)
            kind, sym = info & 255, info >> 8
            if kind not in (R_386_32, R_386_PC32, R_386_16, R_386_PC16):
                print(f"unknown relocation type {kind} at {where:#x}")
                faults += 1
                continue
            checked += 1
            symbol = syms[sym]
            if symbol["shndx"] not in startup_sections:
                continue
            caller = routine_at(resident, where) if in_code else f"data at {where:#x}"
            callee = symbol["name"] or table[symbol["shndx"]]["name"]
            if symbol["type"] != 2 and symbol["shndx"] == index[".transient"]:
                at = target_section["offset"] + where - target_section["addr"]
                if kind == R_386_PC32:
                    address = struct.unpack_from("<i", data, at)[0] + where + 4
                elif kind == R_386_PC16:
                    address = (struct.unpack_from("<h", data, at)[0] + where + 2) & 0xFFFF
                elif kind == R_386_32:
                    address = struct.unpack_from("<I", data, at)[0]
                else:
                    address = struct.unpack_from("<H", data, at)[0]
                callee = routine_at(startup, address)
            if (caller, callee) in BEFORE_RESIDENT:
                print(f"ok   {caller} -> {callee} (before going resident)")
                continue
            print(f"FAIL {caller} refers to start-up code or text {callee}")
            faults += 1
    print(f"{checked} references checked; start-up code {transient['size']} bytes "
          f"in {len(startup)} routines")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
