#!/usr/bin/env bash
# The window's sound options and a sound server that stops answering, each case on its own virtual
# X server, all at once. Through SDL's file audio driver, the cascade's first bells: --volume 50
# gives half the amplitude of the default, and --mute opens no device at all. Through a pulseaudio null
# sink started here and then stopped with SIGSTOP while a bell sounds: the game plays on silently
# to its end (or is told to quit) and ends within seconds of its log's last line, with status 0
# (143 told to quit by SIGTERM).
# Usage: window_sound.sh GUESS_GAME OUTPUT_DIR
. "$(dirname "$0")/window_lib.sh"
need Xvfb xdotool python3 pulseaudio
type_guesses=1
# Seconds from the log's last line to the game's end: a stream that waits on a stopped server
# would hold it for good; the bound holds on a loaded 2-core machine.
end_limit=5

# ---- One case, in a subshell of its own (run_cases): $dir holds its files.

# ended_within SECONDS WHAT [STATUS]: the game ends with STATUS (default 0) within SECONDS, its log
# closed by an exit with that status.
ended_within() {
  local from=$SECONDS
  ended "$2" "${3:-0}"
  [ $((SECONDS - from)) -le "$1" ] || fail "took $((SECONDS - from)) s to end after $2"
}

# level_case NAME [OPTION]...: the first three bells through the file driver; their peak.
level_case() {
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
}

# mute_case: --mute opens no device at all: SDL's file driver never makes its file, and nothing is
# said about sound.
mute_case() {
  launch SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" -- --mute
  advance_until '"event":"bell"' 3
  sleep 0.6
  [ -e "$dir/audio.raw" ] && fail "--mute opened the audio device (SDL's file driver wrote $dir/audio.raw)"
  finish
  [ "$(stderr_text)" = "guess-game: stopped by SIGTERM" ] || fail "--mute said more than its stop: $(stderr_text)"
}

# stopped_case NAME HOW: a null sink stopped while a bell sounds, then the game played to its end
# (HOW end) or told to quit (HOW term).
stopped_case() {
  start_null_sink "$dir/pulse"
  local pulse=${pids[-1]}
  launch SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$dir/pulse.sock" --
  trap 'kill -CONT '"$pulse"' 2>/dev/null; cleanup' EXIT
  advance_until '"event":"bell"' 1
  sleep 0.3
  kill -STOP "$pulse"
  if [ "$2" = term ]; then
    sleep 0.5
    kill -TERM "$game_pid"
    ended_within "$end_limit" "being told to quit" 143
  else
    advance_until '"event":"exit"' 1
    ended_within "$end_limit" "the last line of its log"
  fi
}

# ---- All cases at once.

run_cases 'full|level_case full
half|level_case half --volume 50
mute|mute_case
stopped-end|stopped_case stopped-end end
stopped-term|stopped_case stopped-term term'

# The levels against each other: half the full peak.
if [ "$(cat "$out/full/result" 2>/dev/null)" = ok ] && [ "$(cat "$out/half/result" 2>/dev/null)" = ok ]; then
  read -r _ full <"$out/full/peak"
  read -r _ half <"$out/half/peak"
  echo "peaks: default $full, --volume 50 $half"
  [ "$full" -gt 1000 ] || echo "the default level's peak is only $full" >"$out/full/result"
  awk -v f="$full" -v h="$half" 'BEGIN { exit !(h >= 0.49 * f && h <= 0.51 * f) }' ||
    echo "--volume 50 gave a peak of $half against $full" >"$out/half/result"
fi

report_cases
