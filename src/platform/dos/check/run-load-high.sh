#!/usr/bin/env bash
# Loads SPEECH.COM and QUORVANT.COM with LH in DOSBox, once with upper memory
# enough for both (EMS off: 127 KB) and once with DOSBox's default (EMS on:
# 63 KB), and reports the free conventional and upper memory. Passes when the
# driver went high both times, QUORVANT.COM went high with room for it (and
# otherwise was loaded low: conventional memory down, upper memory the same),
# a second start finds the resident copy, and /U gives all memory back.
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

run() { # ems
  rm -rf "$work/c"; mkdir "$work/c"
  cp "$programs/QUORVANT.COM" "$programs/DOSCHECK.COM" "$programs/SPEECH.COM" "$work/c/"
  run_dosbox "$dosbox" "$work/c" "$(printf '%s\n' "[dos]" "xms=true" "ems=$1" "umb=true")" \
    "mem > MEM0.TXT" \
    "LH SPEECH.COM > NUL" \
    "mem > MEM1.TXT" \
    "LH QUORVANT.COM" \
    "mem > MEM2.TXT" \
    "QUORVANT.COM" \
    "DOSCHECK.COM /S1" \
    "QUORVANT.COM /U" \
    "DOSCHECK.COM /W" \
    "mem > MEM3.TXT"
}

check() { # what condition
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}

for ems in false true; do
  run $ems
  cd "$work/c"
  c0=$(free_kb MEM0.TXT conventional); u0=$(free_kb MEM0.TXT upper)
  c1=$(free_kb MEM1.TXT conventional); u1=$(free_kb MEM1.TXT upper)
  c2=$(free_kb MEM2.TXT conventional); u2=$(free_kb MEM2.TXT upper)
  c3=$(free_kb MEM3.TXT conventional); u3=$(free_kb MEM3.TXT upper)
  echo "--- ems=$ems: free conventional / upper KB: before $c0/$u0, LH SPEECH.COM $c1/$u1," \
       "LH QUORVANT.COM $c2/$u2, after /U $c3/$u3"
  check "ems=$ems: LH puts SPEECH.COM in upper memory" '[ "$c1" = "$c0" ] && [ "$u1" -lt "$u0" ]'
  if [ "$ems" = false ]; then
    check "ems=$ems: LH puts QUORVANT.COM in upper memory" '[ "$c2" = "$c1" ] && [ "$u2" -lt "$u1" ]'
  elif [ "$c2" = "$c1" ]; then
    check "ems=$ems: LH puts QUORVANT.COM in upper memory" '[ "$u2" -lt "$u1" ]'
  else
    check "ems=$ems: QUORVANT.COM, too big for $u1 KB of upper memory, is loaded low" \
      '[ "$c2" -lt "$c1" ] && [ "$u2" = "$u1" ]'
  fi
  check "ems=$ems: a second start finds it" 'grep -q "QUORVANT HAS ALREADY BEEN INSTALLED!" SCREEN1.TXT'
  check "ems=$ems: /U gives its memory back" '[ "$c3" = "$c1" ] && [ "$u3" = "$u1" ]'
  cd - >/dev/null
done
exit $fail
