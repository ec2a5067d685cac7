#!/usr/bin/env bash
# Runs DOSCHECK.COM in DOSBox without a window and passes when every check of
# it passed. Usage: run-doscheck.sh <dosbox> <folder with DOSCHECK.COM>
set -euo pipefail
source "$(dirname "$0")/dosbox.sh"
dosbox=$1
programs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$programs/DOSCHECK.COM" "$work/c/"
run_dosbox "$dosbox" "$work/c" "$(printf '%s\n' "[speaker]" "pcspeaker=true")" "DOSCHECK.COM /U abc"
if [ ! -f "$work/c/DOSCHECK.TXT" ]; then
  echo "DOSCHECK.COM wrote no results"; cat "$work/dosbox.log"; exit 1
fi
tr -d '\r' < "$work/c/DOSCHECK.TXT"
grep -q "^all passed" "$work/c/DOSCHECK.TXT"
