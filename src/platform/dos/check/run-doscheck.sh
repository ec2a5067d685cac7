#!/usr/bin/env bash
# Runs DOSCHECK.COM in DOSBox without a window and passes when every check of
# it passed. Usage: run-doscheck.sh <dosbox> <folder with DOSCHECK.COM>
set -euo pipefail
dosbox=$1
programs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$programs/DOSCHECK.COM" "$work/c/"
cat > "$work/check.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=4
[cpu]
core=normal
cycles=fixed 20000
[mixer]
nosound=true
[speaker]
pcspeaker=true
[autoexec]
mount c "$work/c"
c:
DOSCHECK.COM /U abc
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 "$dosbox" -conf "$work/check.conf" \
  >"$work/dosbox.log" 2>&1 || true
if [ ! -f "$work/c/DOSCHECK.TXT" ]; then
  echo "DOSCHECK.COM wrote no results"; cat "$work/dosbox.log"; exit 1
fi
tr -d '\r' < "$work/c/DOSCHECK.TXT"
grep -q "^all passed" "$work/c/DOSCHECK.TXT"
