#!/usr/bin/env bash
# Measures the window backend under a virtual X server: start-up to the first frame shown (five
# starts, from the moment this script launched the program), the CPU that guess-game takes while a pause
# runs (3 s of the welcome rings' 5-second pause) and while a guess is awaited (the cursor blinks,
# 5 s), and how far its tone starts fall from their ticks
# over a whole lost game (the cascade's bells and the three tunes). Runs once with SDL's file audio
# driver (the sound is then also checked in the file) and, where pulseaudio is installed, once more
# through a private sound server with a null sink, which plays in real time like a sound card.
# Usage: tools/measure_window.sh [GUESS_GAME [OUTPUT_DIR]]   (defaults: build/guess-game, a temp dir)
set -u

game=${1:-build/guess-game}
out=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
title='Orvand Keldorian and Tolmare Guess Game'
mkdir -p "$out"
[ -x "$game" ] || { echo "measure_window: $game is not a program" >&2; exit 1; }

. "$here/xvfb_session.sh"
start_xvfb "$out/display" || exit 1

# CPU time of all the process's threads in nanoseconds, from the scheduler's own accounting.
cpu_nanos() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }

# Start-up: launch to tick 0 (the window and renderer are up) and to the first showing of the game's
# picture, from the program's timing trace; told to quit once that is in.
startup() {
  local runs=()
  for i in 1 2 3 4 5; do
    local trace="$out/startup-$i.txt"
    rm -f "$trace"
    local launched
    launched=$(date +%s%N)
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null GUESS_TIMING_TRACE="$trace" "$game" >/dev/null 2>&1 &
    local pid=$!
    timeout 20 xdotool search --sync --name "^$title\$" >/dev/null
    sleep 0.5
    kill -TERM "$pid"
    wait "$pid"
    runs+=("$(awk -v l="$launched" '/^start/ { s = $2 } /^first-frame/ { f = $2 } END { printf "%.1f %.1f", (s - l) / 1e6, (s - l + f) / 1e6 }' "$trace")")
  done
  printf '%s\n' "${runs[@]}" | sort -n -k2 | awk '{ t[NR] = $1; f[NR] = $2 } END {
    printf "start-up over %d starts: first frame shown median %.1f ms, worst %.1f ms after launch (tick 0 median %.1f ms)\n",
      NR, f[int((NR + 1) / 2)], f[NR], t[int((NR + 1) / 2)] }'
}
startup

# measure TAG: one run with the audio driver already chosen in the environment.
measure() {
  local tag=$1
  GUESS_AUDIO_TRACE="$out/$tag-trace.txt" SDL_DISKAUDIOFILE="$out/$tag-audio.raw" \
    "$game" >/dev/null 2>"$out/$tag-stderr.txt" &
  local pid=$!
  pids+=("$pid")
  local window
  window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
  [ -n "$window" ] || { echo "measure_window: no window" >&2; return 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  # The rings are drawn within the first second; their pause runs to about 5 s.
  sleep 1.5
  local before after
  before=$(cpu_nanos "$pid")
  sleep 3
  after=$(cpu_nanos "$pid")
  awk -v d=$((after - before)) -v tag="$tag" \
    'BEGIN { printf "[%s] CPU during a pause: %.2f%% of one core (%.1f ms in 3 s)\n", tag, d / 3e7, d / 1e6 }'
  # While a guess is awaited the cursor blinks, and each blink is a frame to draw.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  for _ in $(seq 100); do
    sleep 2.5
    xdotool key shift
    import -window root "$out/screen.ppm" &&
      python3 "$here/../tests/window/check_window.py" guessing "$out/screen.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" >/dev/null 2>&1 &&
      break
  done
  sleep 1
  before=$(cpu_nanos "$pid")
  sleep 5
  after=$(cpu_nanos "$pid")
  awk -v d=$((after - before)) -v tag="$tag" \
    'BEGIN { printf "[%s] CPU while a guess is awaited: %.2f%% of one core (%.1f ms in 5 s)\n", tag, d / 5e7, d / 1e6 }'
  # The rest of a lost game: two wrong guesses, Shift now and then to cut the pauses, seldom
  # enough that a tune's tail has died away before the next sound.
  xdotool type --delay 60 11 && xdotool key Return && xdotool type --delay 60 12 && xdotool key Return
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 2.5
    xdotool key shift 2>/dev/null
  done
  wait "$pid"
  echo "[$tag] guess-game exit status: $?"
  local audio="$out/$tag-audio.raw"
  [ -s "$audio" ] || audio=
  python3 "$here/audio_timing.py" "$out/$tag-trace.txt" $audio | sed "s/^/[$tag] /"
}

SDL_AUDIODRIVER=disk measure file

if command -v pulseaudio >/dev/null; then
  start_null_sink "$out/pulse"
  keep_sink_awake "$out/pulse"
  socket="$out/pulse.sock"
  PULSE_SERVER="unix:$socket" SDL_AUDIODRIVER=pulseaudio measure pulse
else
  echo "(pulseaudio is not installed: no run through a sound server)"
fi
echo "files in $out"
