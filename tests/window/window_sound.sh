#!/usr/bin/env bash
# The window's sound options and a sound server that stops answering, each case on its own virtual
# X server, all at once. Through SDL's file audio driver, the cascade's first bells: --volume 50
# gives half the amplitude of the default, --mute a stream of silence. Through a pulseaudio null
# sink started here and then stopped with SIGSTOP while a bell sounds: the game plays on silently
# to its end (or is told to quit) and ends within two seconds of its log's last line, with status 0
# (143 told to quit by SIGTERM).
# Usage: window_sound.sh GUESS_GAME OUTPUT_DIR
set -u

game=${1:?usage: window_sound.sh GUESS_GAME OUTPUT_DIR}
out=${2:?usage: window_sound.sh GUESS_GAME OUTPUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)
title='Orvand Keldorian and Tolmare Guess Game'
for tool in Xvfb xdotool python3 pulseaudio; do
  command -v "$tool" >/dev/null || { echo "window_sound: $tool is not installed" >&2; exit 1; }
done
[ -x "$game" ] || { echo "window_sound: $game is not a program" >&2; exit 1; }
game=$(cd "$(dirname "$game")" && pwd)/$(basename "$game")
mkdir -p "$out"
. "$here/../../tools/xvfb_session.sh"

# ---- One case, in a subshell of its own: $dir holds its files, its result goes to $dir/result.

fail() { echo "$*" >"$dir/result"; exit 1; }
running() { kill -0 "$game_pid" 2>/dev/null; }
count() { grep -c "$1" "$dir/log.jsonl" 2>/dev/null || true; }
last_is_pause() { tail -n 1 "$dir/log.jsonl" 2>/dev/null | grep -q '"event":"pause"'; }

# begin NAME: the case's directory, empty.
begin() {
  dir="$out/$1"
  rm -rf "$dir" && mkdir -p "$dir"
  pids=()  # this case's own servers; the others' are theirs to end
  trap cleanup EXIT
}

# launch [VAR=VALUE]... -- [OPTION]...: the game on a fresh X server.
launch() {
  local settings=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  start_xvfb "$dir/display" 2>"$dir/xvfb-start.txt" || fail "$(cat "$dir/xvfb-start.txt")"
  env "${settings[@]}" "$game" --log "$dir/log.jsonl" "$@" >/dev/null 2>"$dir/stderr.txt" &
  game_pid=$!
  window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
  [ -n "$window" ] || fail "no window (stderr: $(cat "$dir/stderr.txt"))"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
}

# Cuts every pause with Shift, and types a wrong guess at each line read, until the log holds at
# least $2 lines matching $1.
advance_until() {
  local inputs=0
  for _ in $(seq 1200); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    running || fail "guess-game ended before $2 × $1 (stderr: $(cat "$dir/stderr.txt"))"
    if [ "$(count '"event":"input"')" -gt "$inputs" ]; then
      inputs=$((inputs + 1))
      xdotool type --delay 40 "1$inputs" && xdotool key Return
    fi
    last_is_pause && xdotool key shift
    sleep 0.1
  done
  fail "no $2 × $1 within two minutes"
}

# The game told to quit (SIGTERM); it must end at once with SIGTERM's status 143 and its log's exit.
finish() {
  kill -TERM "$game_pid"
  ended_within 2 "being told to quit" 143
}

# ended_within SECONDS WHAT [STATUS]: the game ends with STATUS (default 0) within SECONDS, its log
# closed by an exit with that status.
ended_within() {
  local from=$SECONDS expect=${3:-0}
  for _ in $(seq $(($1 * 20 + 20))); do running || break; sleep 0.05; done
  running && fail "still running $1 s after $2"
  wait "$game_pid"
  local status=$?
  game_pid=
  [ "$status" -eq "$expect" ] || fail "ended with status $status after $2 (stderr: $(cat "$dir/stderr.txt"))"
  tail -n 1 "$dir/log.jsonl" | grep -q "\"event\":\"exit\",\"status\":$expect}" || fail "the log does not end with the exit"
  [ $((SECONDS - from)) -le "$1" ] || fail "took $((SECONDS - from)) s to end after $2"
}

# level_case NAME [OPTION]...: the first three bells through the file driver; their peak.
level_case() {
  begin "$1"
  launch SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/$1-audio.raw" -- "${@:2}"
  advance_until '"event":"bell"' 3
  sleep 0.6
  finish
  python3 - "$out/$1-audio.raw" >"$dir/peak" <<'PY' || fail "cannot read the audio file"
import sys
from array import array
samples = array("h")
samples.frombytes(open(sys.argv[1], "rb").read())
if sys.byteorder == "big":
    samples.byteswap()
print(len(samples), max((abs(s) for s in samples), default=0))
PY
  echo ok >"$dir/result"
}

# stopped_case NAME HOW: a null sink stopped while a bell sounds, then the game played to its end
# (HOW end) or told to quit (HOW term).
stopped_case() {
  begin "$1"
  start_null_sink "$dir/pulse"
  local pulse=${pids[-1]}
  launch SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$dir/pulse.sock" --
  trap 'kill -CONT '"$pulse"' 2>/dev/null; cleanup' EXIT
  advance_until '"event":"bell"' 1
  sleep 0.3
  kill -STOP "$pulse"
  if [ "$2" = term ]; then
    sleep 0.5
    finish
  else
    advance_until '"event":"exit"' 1
    ended_within 2 "the last line of its log"
  fi
  echo ok >"$dir/result"
}

# ---- All cases at once.

cases=()
( level_case full ) & cases+=($!)
( level_case half --volume 50 ) & cases+=($!)
( level_case mute --mute ) & cases+=($!)
( stopped_case stopped-end end ) & cases+=($!)
( stopped_case stopped-term term ) & cases+=($!)
for pid in "${cases[@]}"; do wait "$pid"; done

# The levels against each other: half the full peak, and the muted stream all silence.
if [ "$(cat "$out/full/result" 2>/dev/null)" = ok ] && [ "$(cat "$out/half/result" 2>/dev/null)" = ok ] &&
   [ "$(cat "$out/mute/result" 2>/dev/null)" = ok ]; then
  read -r _ full <"$out/full/peak"
  read -r _ half <"$out/half/peak"
  read -r muted_samples muted <"$out/mute/peak"
  echo "peaks: default $full, --volume 50 $half, --mute $muted over $muted_samples samples"
  [ "$full" -gt 1000 ] || echo "the default level's peak is only $full" >"$out/full/result"
  awk -v f="$full" -v h="$half" 'BEGIN { exit !(h >= 0.49 * f && h <= 0.51 * f) }' ||
    echo "--volume 50 gave a peak of $half against $full" >"$out/half/result"
  [ "$muted" -eq 0 ] && [ "$muted_samples" -gt 48000 ] ||
    echo "--mute gave a peak of $muted over $muted_samples samples" >"$out/mute/result"
fi

failed=0
for name in full half mute stopped-end stopped-term; do
  result=$(cat "$out/$name/result" 2>/dev/null || echo "no result")
  echo "window_sound: $name: $result"
  [ "$result" = ok ] || failed=1
done
[ "$failed" -eq 0 ] && echo "window_sound: all checks passed"
exit "$failed"
