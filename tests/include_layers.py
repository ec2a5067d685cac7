#!/usr/bin/env python3
"""Checks every #include "..." of src/ (and of the tools folders the map
names) against the map of who may include what: the table under "Who may
include what" in docs/code-layout.md, so that the map and the check are one.

A file belongs to the longest folder of the map that holds it; it may
include the files of its own folder and of those its row names (and of the
folders under them). Every folder of src/ needs a row.

Usage: include_layers.py <repository root>
       include_layers.py --self-test
Prints one line per include against the map (file:line) and exits 1 then.
"""
import os
import re
import sys

MAP = "docs/code-layout.md"
HEADING = "## Who may include what"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
NAMED = re.compile(r"`([^`]+)`")
SOURCES = (".h", ".cpp", ".c", ".S")
# Where the builds look for an include after the including file's folder
# (CMakeLists.txt, tools/sim and tools/voice), then a path from the top.
INCLUDE_ROOTS = ("src", "tools", "tools/voice", ".")


def read_map(text):
    """{folder: set of folders it may include} from the table under HEADING."""
    rules = {}
    lines = text.split("\n")
    if HEADING not in lines:
        raise ValueError("no table under '%s'" % HEADING)
    in_table = False
    for line in lines[lines.index(HEADING) + 1:]:
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or set(cells[0]) <= set("-: "):
            continue
        allowed = set(NAMED.findall(cells[1]))
        for folder in NAMED.findall(cells[0]):
            rules[folder] = allowed
    if not rules:
        raise ValueError("the table under '%s' has no rows" % HEADING)
    return rules


def folder_of(path, rules):
    """The longest folder of the map that holds `path`, or None."""
    best = None
    for folder in rules:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def within(folder, allowed):
    return any(folder == a or folder.startswith(a + "/") for a in allowed)


def resolve(path, included, exists):
    """The repository path of what `path` includes as `included`, or None."""
    for root in (os.path.dirname(path),) + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(root, included)).replace(os.sep, "/")
        if exists(candidate):
            return candidate
    return None


def check(rules, files, exists):
    """Faults, one line each, for `files`: {path: text}."""
    faults = []
    for path in sorted(files):
        own = folder_of(path, rules)
        if own is None:
            if path.startswith("src/"):
                faults.append("%s: its folder has no row in %s" % (path, MAP))
            continue
        for number, line in enumerate(files[path].split("\n"), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = resolve(path, m.group(1), exists)
            if target is None:
                faults.append('%s:%d: "%s" is no file of the repository' % (path, number, m.group(1)))
                continue
            theirs = folder_of(target, rules)
            if theirs == own or (theirs is not None and within(theirs, rules[own])):
                continue
            faults.append('%s:%d: %s may not include "%s" (%s): %s says what it may' %
                          (path, number, own, m.group(1), theirs or "outside the map", MAP))
    return faults


def repository_files(root, rules):
    files = {}
    for top in ["src"] + sorted(f for f in rules if not f.startswith("src/")):
        for directory, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith(SOURCES):
                    full = os.path.join(directory, name)
                    path = os.path.relpath(full, root).replace(os.sep, "/")
                    with open(full, encoding="utf-8", errors="replace") as f:
                        files[path] = f.read()
    return files


def self_test():
    rules = read_map("\n".join([
        HEADING, "", "| folder | may include |", "|---|---|",
        "| `src/top` | `src/low` |", "| `src/low` | — |", "| `src/mid`, `src/side` | `src` |", ""]))
    present = {"src/top/a.h", "src/low/b.h", "src/mid/c.h", "src/side/d.h"}
    cases = [
        # (file, its text, faults expected)
        ("src/top/x.cpp", '#include "low/b.h"\n#include "top/a.h"\n', 0),
        ("src/low/x.cpp", '// b\n#include "top/a.h"\n', 1),      # runs back up
        ("src/mid/x.cpp", '#include "side/d.h"\n#include <stdint.h>\n', 0),
        ("src/new/x.cpp", '#include "low/b.h"\n', 1),            # a folder the map lacks
        ("src/top/y.cpp", '#include "low/gone.h"\n', 1),         # a file that is not there
    ]
    failed = 0
    for path, text, expected in cases:
        faults = check(rules, {path: text}, present.__contains__)
        if len(faults) != expected:
            failed += 1
            print("self-test: %s gave %s, expected %d fault(s)" % (path, faults, expected))
    faults = check(rules, {"src/low/x.cpp": '// b\n#include "top/a.h"\n'}, present.__contains__)
    if not faults or not faults[0].startswith("src/low/x.cpp:2:"):
        failed += 1
        print("self-test: the fault does not name file and line: %s" % faults)
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    root = argv[1]
    try:
        with open(os.path.join(root, MAP), encoding="utf-8") as f:
            rules = read_map(f.read())
    except (OSError, ValueError) as e:
        print("%s: %s" % (MAP, e))
        return 1
    faults = ["%s: the map names this folder, which does not exist" % folder
              for folder in sorted(rules) if not os.path.isdir(os.path.join(root, folder))]
    faults += check(rules, repository_files(root, rules),
                    lambda path: os.path.isfile(os.path.join(root, path)))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
