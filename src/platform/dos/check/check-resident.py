#!/usr/bin/env python3
"""Checks that nothing resident refers to the start-up code, and that the
resident code outside the manager code room never calls into it.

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


def decoded_address(data, section, where, kind):
    """The address a relocated field at `where` of `section` leads to."""
    at = section["offset"] + where - section["addr"]
    if kind == R_386_PC32:
        return struct.unpack_from("<i", data, at)[0] + where + 4
    if kind == R_386_PC16:
        return (struct.unpack_from("<h", data, at)[0] + where + 2) & 0xFFFF
    if kind == R_386_32:
        return struct.unpack_from("<I", data, at)[0]
    return struct.unpack_from("<H", data, at)[0]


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
    by_name = {s["name"]: s["value"] for s in syms if s["name"]}
    # The manager code room holds the XMS code or the EMS code, whichever the
    # tables' place runs: the rest of the resident code may reach it only
    # through the places' routine tables (data), never by a call of its own.
    room = (by_name["manager_code_start"], by_name["manager_code_end"])
    ems_section = index.get(".ems_code", -1)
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
            if in_code and not room[0] <= where < room[1]:
                target = symbol["value"]
                if symbol["type"] not in (1, 2):
                    target = decoded_address(data, target_section, where, kind)
                into_room = symbol["shndx"] == ems_section or (
                    symbol["shndx"] == index[".text"] and room[0] <= target < room[1])
                if into_room:
                    print(f"FAIL {routine_at(resident, where)} calls into the manager code room "
                          f"({symbol['name'] or hex(target)}), which may hold the other manager's code")
                    faults += 1
                    continue
            if symbol["shndx"] not in startup_sections:
                continue
            caller = routine_at(resident, where) if in_code else f"data at {where:#x}"
            callee = symbol["name"] or table[symbol["shndx"]]["name"]
            if symbol["type"] != 2 and symbol["shndx"] == index[".transient"]:
                callee = routine_at(startup, decoded_address(data, target_section, where, kind))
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
