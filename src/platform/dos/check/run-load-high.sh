#!/usr/bin/env bash
# Loads SPEECH.COM and QUORVANT.COM with LH in DOSBox, with its default upper
# memory (EMS on: one block of 63 KB) and with EMS off (127 KB). Passes when
# both programs went into upper memory each time, so that mem shows the same
# free conventional memory as before either was loaded, a second start finds
# the resident copy, and /U gives all of Quorvant's upper memory back. Prints
# what is left of upper memory, in paragraphs (DOSCHECK.COM /M walks the
# memory blocks).
# Usage: run-load-high.sh <dosbox> <folder with QUORVANT.COM, DOSCHECK.COM and SPEECH.COM>
set -euo pipefail
source "$(dirname "$0")/dosbox.sh"
dosbox=$1
programs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# "conventional" or "upper": the free kilobytes that mem reports.
free_kb() { tr -d '\r' < "$1" | grep -i "free $2" | awk '{print $1}'; }
# The free paragraphs of upper memory, and of its largest block, from DOSCHECK.COM /M.
upper_free() { tr -d '\r' < "$1" | awk '/^upper free/ {print $3}'; }
upper_largest() { tr -d '\r' < "$1" | awk '/^upper free/ {print $5}'; }
# The segment of a program's memory block header, from DOSCHECK.COM /M.
block_of() { tr -d '\r' < "$1" | awk -v name="$2" '$NF == name {print $2}'; }

run() { # ems
  rm -rf "$work/c"; mkdir "$work/c"
  cp "$programs/QUORVANT.COM" "$programs/DOSCHECK.COM" "$programs/SPEECH.COM" "$work/c/"
  run_dosbox "$dosbox" "$work/c" "$(printf '%s\n' "[dos]" "xms=true" "ems=$1" "umb=true")" \
    "mem > MEM0.TXT" \
    "LH SPEECH.COM > NUL" \
    "mem > MEM1.TXT" \
    "DOSCHECK.COM /M" "copy MEMORY.TXT BLOCKS1.TXT > NUL" \
    "LH QUORVANT.COM" \
    "mem > MEM2.TXT" \
    "DOSCHECK.COM /M" "copy MEMORY.TXT BLOCKS2.TXT > NUL" \
    "QUORVANT.COM" \
    "DOSCHECK.COM /S1" \
    "QUORVANT.COM /U" \
    "DOSCHECK.COM /W" \
    "mem > MEM3.TXT" \
    "DOSCHECK.COM /M" "copy MEMORY.TXT BLOCKS3.TXT > NUL"
}

check() { # what condition
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}

for ems in true false; do
  run $ems
  cd "$work/c"
  c0=$(free_kb MEM0.TXT conventional)
  c1=$(free_kb MEM1.TXT conventional)
  c2=$(free_kb MEM2.TXT conventional)
  c3=$(free_kb MEM3.TXT conventional)
  u1=$(upper_free BLOCKS1.TXT); u2=$(upper_free BLOCKS2.TXT); u3=$(upper_free BLOCKS3.TXT)
  speech=$(block_of BLOCKS1.TXT SPEECH); quorvant=$(block_of BLOCKS2.TXT QUORVANT)
  echo "--- ems=$ems: free conventional KB: before $c0, LH SPEECH.COM $c1, LH QUORVANT.COM $c2," \
       "after /U $c3; free upper paragraphs: LH SPEECH.COM $u1, LH QUORVANT.COM $u2" \
       "(largest block $(upper_largest BLOCKS2.TXT)), after /U $u3"
  check "ems=$ems: LH puts SPEECH.COM in upper memory" \
    '[ "$c1" = "$c0" ] && [ -n "$speech" ] && [ "$speech" -ge 40960 ]'
  check "ems=$ems: LH puts QUORVANT.COM in upper memory" \
    '[ "$c2" = "$c0" ] && [ -n "$quorvant" ] && [ "$quorvant" -ge 40960 ] && [ "$u2" -lt "$u1" ]'
  check "ems=$ems: a second start finds it" 'grep -q "QUORVANT HAS ALREADY BEEN INSTALLED!" SCREEN1.TXT'
  check "ems=$ems: /U gives its memory back" '[ "$c3" = "$c0" ] && [ "$u3" = "$u1" ]'
  cd - >/dev/null
done
exit $fail
