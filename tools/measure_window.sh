#!/usr/bin/env bash
# Measures the window backend under a virtual X server: start-up to the first frame shown (five
# starts, from the moment this script launched the program), the CPU that guess-game takes while a pause
# runs (3 s of the welcome rings' 5-second pause) and while a guess is awaited (the cursor blinks,
# 5 s), and how far its tone starts fall from their ticks
# over a whole lost game (the cascade's bells and the three tunes). Runs once with SDL's file audio
# driver (the sound is then also checked in the file) and, where pulseaudio is installed, once more
# through a private sound server with a null sink, which plays in real time like a sound card.
# Beside each figure stands its baseline, measured in the same run, and the ratio: the minimal SDL2
# program (tools/minimal_sdl, redrawing twice a second) under the same conditions for start-up and
# CPU, the target for the timing.
# Usage: tools/measure_window.sh [GUESS_GAME [OUTPUT_DIR]]   (defaults: build/guess-game, a temp dir)
set -u

game=${1:-build/guess-game}
out=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
[ -x "$game" ] || { echo "measure_window: $game is not a program" >&2; exit 1; }

. "$here/xvfb_session.sh"
title=$(window_title "$game") || exit 1
start_xvfb "$out/display" || exit 1

# Each thread's CPU nanoseconds ("tid nanos"), from the scheduler's own accounting.
thread_nanos() {
  local task
  for task in /proc/"$1"/task/*; do
    [ -r "$task/schedstat" ] && echo "${task##*/} $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)"
  done
}
# Percent of one core that process PID took over SECONDS: thread by thread, so a thread that ends
# meanwhile (an audio stream closing) takes nothing away and one that starts counts whole.
# (awk's %.0f, not %d: Debian's mawk stops %d at 2^31, some 2.1 s of CPU.)
cpu_percent() {
  local before
  before=$(thread_nanos "$1")
  sleep "$2"
  { echo "$before"; echo "--"; thread_nanos "$1"; } | awk -v s="$2" '
    $1 == "--" { after = 1; next }
    !after { start[$1] = $2; next }
    $2 != "" { d = $2 - ($1 in start ? start[$1] : 0); if (d > 0) total += d }
    END { printf "%.3f", total / s / 1e7 }'
}

minimal=$(dirname "$game")/tools/minimal_sdl
poller=$(dirname "$game")/tools/first_picture
# baseline_cpu SECONDS: percent of a core the minimal program takes redrawing twice a second.
baseline_cpu() {
  [ -x "$minimal" ] || { echo "-1"; return; }
  SDL_DISKAUDIOFILE=/dev/null "$minimal" 2 >/dev/null 2>&1 &
  local pid=$! figure
  sleep 1.5
  figure=$(cpu_percent "$pid" "$1")
  kill "$pid"
  wait "$pid" 2>/dev/null
  echo "$figure"
}
# beside FIGURE BASELINE UNIT: "(baseline B UNIT, ratio R)"
beside() {
  awk -v a="$1" -v b="$2" -v u="$3" 'BEGIN {
    if (b < 0) printf "(baseline: tools/minimal_sdl is not built)"; else printf "(baseline %.2f%s, ratio %.2f)", b, u, (b > 0 ? a / b : 0) }'
}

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
  local median
  median=$(printf '%s\n' "${runs[@]}" | sort -n -k2 | awk '{ f[NR] = $2 } END { printf "%.1f", f[int((NR + 1) / 2)] }')
  printf '%s\n' "${runs[@]}" | sort -n -k2 | awk '{ t[NR] = $1; f[NR] = $2 } END {
    printf "start-up over %d starts: first frame shown median %.1f ms, worst %.1f ms after launch (tick 0 median %.1f ms) ",
      NR, f[int((NR + 1) / 2)], f[NR], t[int((NR + 1) / 2)] }'
  # The baseline: the minimal program's first picture on the X screen, five starts.
  if [ -x "$minimal" ] && [ -x "$poller" ]; then
    local shown=() result
    for i in 1 2 3 4 5; do
      result=$(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$poller" 20000 "$minimal" 2 2>/dev/null) || continue
      shown+=("$(sed -n 1p <<<"$result")")
      kill "$(sed -n 2p <<<"$result")"
      sleep 0.3
    done
    beside "$median" "$(printf '%s\n' "${shown[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" " ms"
    echo " [the baseline's first picture seen on the X screen]"
  else
    beside 0 -1 ""; echo
  fi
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
  local figure
  figure=$(cpu_percent "$pid" 3)
  awk -v f="$figure" -v tag="$tag" \
    'BEGIN { printf "[%s] CPU during a pause: %.2f%% of one core (%.1f ms in 3 s) ", tag, f, f * 30 }'
  beside "$figure" "$(baseline_cpu 3)" "%"
  echo
  xdotool windowfocus --sync "$window" 2>/dev/null || true  # the baseline's window took the keys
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
  figure=$(cpu_percent "$pid" 5)
  awk -v f="$figure" -v tag="$tag" \
    'BEGIN { printf "[%s] CPU while a guess is awaited: %.2f%% of one core (%.1f ms in 5 s) ", tag, f, f * 50 }'
  beside "$figure" "$(baseline_cpu 5)" "%"
  echo
  xdotool windowfocus --sync "$window" 2>/dev/null || true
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
  echo "[$tag] (the tones' baseline is their target: within 1 ms of their ticks)"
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
