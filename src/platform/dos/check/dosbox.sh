# What the DOSBox checks share; sourced by run-doscheck.sh, run-residency.sh and
# run-load-high.sh.
#
# run_dosbox <dosbox> <folder mounted as C:> <more configuration> <autoexec line>...
# Writes a configuration beside the folder (no window, no sound, core=normal,
# cycles fixed at 20000, the more configuration's lines, an autoexec of the
# lines given and then exit), runs DOSBox for at most 120 s and keeps what it
# prints in dosbox.log beside the folder.
run_dosbox() {
  local dosbox=$1 drive=$2 more=$3
  shift 3
  local conf="$drive/../run.conf"
  {
    printf '%s\n' "[sdl]" "output=surface" "[dosbox]" "machine=svga_s3" "memsize=4" \
      "[cpu]" "core=normal" "cycles=fixed 20000" "[mixer]" "nosound=true"
    if [ -n "$more" ]; then printf '%s\n' "$more"; fi
    printf '%s\n' "[autoexec]" "mount c \"$drive\"" "c:" "$@" "exit"
  } > "$conf"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 "$dosbox" -conf "$conf" \
    > "$drive/../dosbox.log" 2>&1 || true
}
