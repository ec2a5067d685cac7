#!/usr/bin/env bash
# Installs QUORVANT.COM in DOSBox, starts it a second time, removes it with /U
# and compares DOS's free memory before and after. Passes when the banner was
# shown, the second start said so, both second starts ended with exit code 1
# and memory came back whole.
# Usage: run-residency.sh <dosbox> <folder with QUORVANT.COM and DOSCHECK.COM>
set -euo pipefail
source "$(dirname "$0")/dosbox.sh"
dosbox=$1
programs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$programs/QUORVANT.COM" "$programs/DOSCHECK.COM" "$work/c/"
run_dosbox "$dosbox" "$work/c" "" \
  "mem > MEM1.TXT" \
  "QUORVANT.COM" \
  "if errorlevel 1 echo install-exit-1 > EXIT1.TXT" \
  "DOSCHECK.COM /S1" \
  "mem > MEMR.TXT" \
  "QUORVANT.COM" \
  "if errorlevel 1 echo second-exit-1 > EXIT2.TXT" \
  "DOSCHECK.COM /S2" \
  "QUORVANT.COM /U" \
  "if errorlevel 1 echo remove-exit-1 > EXIT3.TXT" \
  "DOSCHECK.COM /W" \
  "mem > MEM2.TXT" \
  "QUORVANT.COM" \
  "DOSCHECK.COM /S3" \
  "QUORVANT.COM /U" \
  "DOSCHECK.COM /W" \
  "mem > MEM3.TXT"
cd "$work/c"
fail=0
expect() { # file pattern what
  if grep -q -- "$2" "$1" 2>/dev/null; then echo "ok   $3"; else echo "FAIL $3"; fail=1; fi
}
expect SCREEN1.TXT "Press Alt-Ctrl-1 to activate quorvant Menu." "banner shown at installation"
# DOSBox's shell creates the file of a redirection even when the IF is false.
if ! grep -q install-exit EXIT1.TXT 2>/dev/null; then echo "ok   installation ends with exit code 0"
else echo "FAIL installation exit code"; fail=1; fi
expect SCREEN2.TXT "QUORVANT HAS ALREADY BEEN INSTALLED!" "second start says it is installed"
expect EXIT2.TXT second-exit-1 "second start ends with exit code 1"
expect EXIT3.TXT remove-exit-1 "removal ends with exit code 1"
expect SCREEN3.TXT "Press Alt-Ctrl-1 to activate quorvant Menu." "installs again after removal"
free() { tr -d '\r' < "$1" | grep -i "free" | head -3; }
if [ -n "$(free MEM1.TXT)" ] && [ "$(free MEM1.TXT)" = "$(free MEM2.TXT)" ] && \
   [ "$(free MEM1.TXT)" = "$(free MEM3.TXT)" ]; then
  echo "ok   free memory the same before installation and after each removal"
else
  echo "FAIL free memory differs"; fail=1
fi
if [ "$(free MEM1.TXT)" != "$(free MEMR.TXT)" ]; then echo "ok   less memory free while resident"; else echo "FAIL memory while resident"; fail=1; fi
echo "--- mem before:"; free MEM1.TXT
echo "--- mem resident:"; free MEMR.TXT
echo "--- mem after removal:"; free MEM2.TXT
exit $fail
