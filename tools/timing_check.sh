#!/usr/bin/env bash
# The window backend's timing against the real clock: the real guess-game under a virtual X server,
# with its event log and timing trace, plays a whole lost game (two wrong guesses typed with
# xdotool when the log shows a line read; no other key, so every pause runs out by time). Then
# tools/timing_check.py compares each pause with its length, each tone with its tick (from the
# audio, where there is a device to play it), the clock over the whole game, and start-up.
# Usage: tools/timing_check.sh [--assert [--within MS]] [--audio disk|pulse|none] [--disk-delay MS]
#                              GUESS_GAME [OUTPUT_DIR]
#   --assert  fail (status 1) unless every pause is within its target, 2 ms, or within MS (the
#             CTest test, which runs beside other work, gives a loose bound)
#   --audio   disk: SDL's file driver; pulse: a private sound server with a null sink, which
#             plays at a sound card's pace (needs pulseaudio; the sink's monitor is recorded,
#             and its abrupt edges, a stream that ran dry or skipped, counted); none (default): no
#             sound device
#   --disk-delay  SDL's file driver waits MS milliseconds a block (SDL_DISKAUDIODELAY): a device
#             slower or faster than real time (a 10 ms block: 11 gives about 91%, 9 about 110%)
# Loaded: LOAD=N runs N busy loops beside the game, and CORES="0,1" keeps the game, the loops and the
# sound server on those cores. GUESS_AUDIO_BLOCK=SAMPLES asks SDL's device for other blocks;
# GUESS_AUDIO_OUTPUT=sdl plays through SDL rather than on the sound server's own stream, whose
# underflows (the server found it empty) are counted; GUESS_AUDIO_QUEUE and GUESS_AUDIO_REFILL
# (samples) ask that stream for another queue and refill.
set -u

assert=()
audio=none
disk_delay=
while [ $# -gt 0 ]; do
  case $1 in
    --assert) assert=(--assert); shift ;;
    --within) assert+=(--within "${2:?--within needs milliseconds}"); shift 2 ;;
    --audio) audio=${2:?--audio needs disk, pulse or none}; shift 2 ;;
    --disk-delay) disk_delay=${2:?--disk-delay needs milliseconds}; shift 2 ;;
    *) break ;;
  esac
done
game=${1:?usage: timing_check.sh [--assert [--within MS]] [--audio disk|pulse|none] GUESS_GAME [OUTPUT_DIR]}
out=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "timing_check: $*" >&2; exit 1; }
for tool in Xvfb xdotool python3; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
[ -x "$game" ] || fail "$game is not a program"
mkdir -p "$out" && rm -f "$out"/timing-*.txt "$out"/timing-log.jsonl "$out"/timing-audio.raw "$out"/timing-sink.raw
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")

. "$here/xvfb_session.sh"
title=$(window_title "$game") || exit 1
start_xvfb "$out/timing-display" || exit 1

audio_env=(SDL_AUDIODRIVER=none-such)
case $audio in
  disk)
    audio_env=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/timing-audio.raw")
    [ -n "$disk_delay" ] && audio_env+=(SDL_DISKAUDIODELAY="$disk_delay") ;;
  pulse)
    command -v pulseaudio >/dev/null || fail "--audio pulse needs pulseaudio"
    start_null_sink "$out/timing-pulse"
    [ -n "${CORES:-}" ] && taskset -acp "$CORES" "${pids[-1]}" >/dev/null
    socket="$out/timing-pulse.sock"
    # What the sink plays, recorded at a short latency, which also keeps an idle null sink from
    # sleeping in two-second blocks.
    PULSE_SERVER="unix:$socket" "${pin[@]}" parec --latency-msec=10 -d null.monitor --raw --format=s16le --channels=1 \
      --rate=48000 >"$out/timing-sink.raw" 2>/dev/null &
    pids+=($!)
    sleep 0.5
    audio_env=(SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$socket") ;;
  none) ;;
  *) fail "--audio $audio: expected disk, pulse or none" ;;
esac

for _ in $(seq "${LOAD:-0}"); do
  "${pin[@]}" sh -c 'while :; do :; done' &
  pids+=($!)
done

log="$out/timing-log.jsonl"
launched=$(date +%s%N)
env "${audio_env[@]}" GUESS_TIMING_TRACE="$out/timing-trace.txt" GUESS_AUDIO_TRACE="$out/timing-audio-trace.txt" \
  "${pin[@]}" "$game" --log "$log" >/dev/null 2>"$out/timing-stderr.txt" &
game_pid=$!
running() { kill -0 "$game_pid" 2>/dev/null; }
window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
[ -n "$window" ] || fail "no window (stderr: $(cat "$out/timing-stderr.txt"))"
xdotool windowfocus --sync "$window" 2>/dev/null || true

# Typed only while a line is read, so no key ever cuts a pause.
inputs() { grep -c '"event":"input"' "$log" 2>/dev/null; }
for guess in 11 12; do
  want=$(( ${guess} - 10 ))
  for _ in $(seq 1200); do
    [ "$(inputs)" -ge "$want" ] && break
    running || fail "guess-game ended before line read $want (stderr: $(cat "$out/timing-stderr.txt"))"
    sleep 0.1
  done
  [ "$(inputs)" -ge "$want" ] || fail "no line read $want within 2 minutes"
  xdotool type --delay 40 "$guess" && xdotool key Return
done
for _ in $(seq 1200); do running || break; sleep 0.1; done
running && fail "guess-game did not end within 2 minutes of the guesses"
wait "$game_pid"
status=$?
game_pid=
[ "$status" -eq 0 ] || fail "guess-game exited with status $status (stderr: $(cat "$out/timing-stderr.txt"))"

raw=()
[ -s "$out/timing-audio.raw" ] && raw=(--audio-raw "$out/timing-audio.raw")
[ -s "$out/timing-sink.raw" ] && raw+=(--sink-raw "$out/timing-sink.raw")
audio_trace=()
[ -s "$out/timing-audio-trace.txt" ] && audio_trace=(--audio-trace "$out/timing-audio-trace.txt")
replay=()
[ -x "$(dirname "$game")/guess-game-replay" ] && replay=(--replay "$(dirname "$game")/guess-game-replay")
python3 "$here/timing_check.py" "${assert[@]}" --launched "$launched" "${replay[@]}" "${audio_trace[@]}" "${raw[@]}" \
  "$log" "$out/timing-trace.txt"
