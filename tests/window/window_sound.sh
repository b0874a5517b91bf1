#!/usr/bin/env bash
# The window's sound options and a sound server that stops answering, each case on its own virtual
# X server, all at once. Through SDL's file audio driver, the cascade's first bells: --volume 50
# gives half the amplitude of the default, and --mute opens no device at all. Through a pulseaudio null
# sink started here and then stopped with SIGSTOP while a bell sounds: the game plays on silently
# to its end (or is told to quit) and ends within seconds of its log's last line, with status 0
# (143 told to quit by SIGTERM). At a line prompt left alone for a while, a key past the full line
# rings the bell at once, ahead of the stream's lead. Told to quit just after its start, it ends
# at once.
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

# line_bell_case: at the line prompt, after a silence longer than the stream's idle time (but within
# the 5 s it stays open at a line read), 255 spaces and one more through a null sink: the stream
# stayed open, and the
# line editor's bell started at once, ahead of the stream's lead (the audio trace's block that holds
# its first sample is ahead), its head not cut; on the sound server's own stream, written over the
# silence it had queued.
line_bell_case() {
  type_guesses=
  start_null_sink "$dir/pulse"
  launch SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$dir/pulse.sock" GUESS_AUDIO_TRACE="$dir/trace.txt" --
  advance_until '"event":"input"' 1
  local bells
  bells=$(count '"event":"bell"')
  sleep 1.5
  xdotool type --delay 3 "$(printf '%256s' '')"
  wait_for '"event":"bell"' $((bells + 1)) 20
  sleep 0.6
  finish
  python3 - "$dir/log.jsonl" "$dir/trace.txt" >"$dir/bell.txt" 2>&1 <<'PY' || fail "$(cat "$dir/bell.txt")"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
read = next(e["tick"] for e in events if e["event"] == "input")
bell = [e for e in events if e["event"] == "bell"][-1]
blocks, closes, tones, server = [], [], [], False
for line in open(sys.argv[2]):
    parts = line.split()
    if parts[0] in ("block", "over") and len(parts) > 5:
        blocks.append([int(v) for v in parts[1:6]] + [parts[0] == "over"])
    elif parts[:3] == ["server", "used", "1"]:
        server = True
    elif parts[0] == "close":
        closes.append(int(parts[1]))
    elif parts[0] == "tone":
        tones.append([int(v) for v in parts[1:5]])
sample = lambda tick: tick * 48000 * 2048 // 1193182
start = next(t[3] for t in tones if t[0] == bell["tick"])
late = [c for c in closes if sample(read) < c < start]
if late:
    sys.exit(f"the stream closed at clock sample {late[0]} while the line was read")
holding = [b for b in blocks if b[1] <= start < b[1] + b[3]]
if not holding:
    sys.exit("no block rendered the bell's first sample: its head was cut")
clock, first, count, step, ahead, over = holding[0]
if ahead <= 0:
    sys.exit(f"the bell waited for the stream's lead (its block at clock {clock} not ahead)")
if server and not over:
    sys.exit("the bell waited behind the sound server's queue (not written over it)")
print(f"bell's first sample handed over {(clock + (start - first) - start) / 48:.1f} ms after its tick")
PY
}

# quick_quit_case: told to quit 0.3 s after its window is up, three times, through a null sink:
# each time it ends within a second, without waiting on the stream the sound server has only just
# started (which can take until it is 2 s old to close), and says nothing of it.
quick_quit_case() {
  start_null_sink "$dir/pulse"
  local round from
  for round in 1 2 3; do
    launch SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$dir/pulse.sock" --
    sleep 0.3
    from=$(date +%s%N)
    finish
    [ $(( ($(date +%s%N) - from) / 1000000 )) -lt 1000 ] || fail "round $round: $(( ($(date +%s%N) - from) / 1000000 )) ms to end"
    ! grep -q 'did not close' "$dir/stderr.txt" || fail "round $round: $(stderr_text)"
  done
}

# ---- All cases at once.

run_cases 'full|level_case full
half|level_case half --volume 50
mute|mute_case
stopped-end|stopped_case stopped-end end
stopped-term|stopped_case stopped-term term
line-bell|line_bell_case
quick-quit|quick_quit_case'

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
