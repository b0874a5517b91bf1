#!/usr/bin/env bash
# Measures the window backend under a virtual X server: the CPU that guess-game takes while a pause
# runs (the welcome rings' 5-second pause), and how far its tone starts fall from their ticks over a
# whole lost game (the cascade's bells and the three tunes, through SDL's file audio driver).
# Usage: tools/measure_window.sh [GUESS_GAME [OUTPUT_DIR]]   (defaults: build/guess-game, a temp dir)
set -u

game=${1:-build/guess-game}
out=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
title='Orvand Keldorian and Tolmare Guess Game'
mkdir -p "$out"
[ -x "$game" ] || { echo "measure_window: $game is not a program" >&2; exit 1; }

xvfb_pid=
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

rm -f "$out/display.txt"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display.txt" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$out/display.txt" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '[:space:]' <"$out/display.txt")"

GUESS_AUDIO_TRACE="$out/audio-trace.txt" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/audio.raw" \
  "$game" >/dev/null 2>"$out/stderr.txt" &
game_pid=$!
window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
[ -n "$window" ] || { echo "measure_window: no window" >&2; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || true

# CPU time of the whole process (all its threads, audio included) from /proc, over 3 s of the
# rings' pause, which starts a few tenths of a second after the window opens.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
sleep 1.5
before=$(cpu_ticks)
sleep 3
after=$(cpu_ticks)
hz=$(getconf CLK_TCK)
awk -v d=$((after - before)) -v hz="$hz" \
  'BEGIN { printf "idle CPU during a pause: %.2f%% of one core (%d ticks of 1/%d s in 3 s)\n", 100 * d / hz / 3, d, hz }'

# The rest of a lost game: two wrong guesses typed ahead, Shift now and then to cut the pauses,
# seldom enough that a tune's tail has died away before the next sound.
xdotool type --delay 60 11 && xdotool key Return && xdotool type --delay 60 12 && xdotool key Return
for _ in $(seq 100); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 2.5
  xdotool key shift 2>/dev/null
done
wait "$game_pid"
echo "guess-game exit status: $?"
game_pid=
python3 "$here/audio_timing.py" "$out/audio-trace.txt" "$out/audio.raw"
echo "files in $out"
