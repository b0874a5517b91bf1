#!/usr/bin/env bash
# Key to sound: from an XTest key press to the first sample of its bell at a pulseaudio null sink
# (tools/key_sound.c records the sink's monitor), for the game at its line prompt and for the
# minimal SDL2 program that starts a beep in its next audio callback on a key (tools/minimal_sdl.c
# beep, with its own 960-sample block and with the 480 the game asks of SDL), all on one private Xvfb and sound
# server, interleaved (GAMES runs of each, the order turned every run), KEYS keys a run. The
# game's line is filled with 255 spaces first, so that each further key rings the line editor's
# bell; its pauses are cut with Shift until its first line read. While the game's bells ring,
# pactl gives its stream's latency at the sink. Prints min, median, p90 and max of each, the
# game's ratio to the minimal program's, and how many of its bells began abruptly at the sink (the
# first loud sample loud at once: their head cut; a bell fades in); the times of every key are in OUT.
# KEY_SOUND_QUIET_MS=MS waits that long in silence before each key (default 300; past the
# game's 5 s at a line read its stream has closed). BEFORE=PROGRAM times another build of the game in the same runs. Loaded: LOAD=N runs N busy
# loops beside it, and CORES="0,1" keeps everything (the loops and the sound server too) on those
# cores.
# Needs the build's tools/key_sound and tools/minimal_sdl, xdotool, pulseaudio and pactl.
# Usage: tools/key_sound.sh build/guess-game OUT [GAMES [KEYS]]   (default 5 and 20)
set -u
game=${1:?usage: key_sound.sh GUESS_GAME OUT [GAMES [KEYS]]}
out=${2:?usage: key_sound.sh GUESS_GAME OUT [GAMES [KEYS]]}
games=${3:-5}
keys=${4:-20}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_session.sh"
fail() { echo "key_sound.sh: $*" >&2; exit 1; }
key_tools "$game" key_sound "libxtst-dev libpulse-dev" || exit 1
for tool in xdotool pulseaudio pactl; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
title=$(window_title "$game") || exit 1
mkdir -p "$out"
out=$(cd "$out" && pwd)
export XDG_CONFIG_HOME=$out/no-settings
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
start_xvfb "$out/display" || exit 1
start_null_sink "$out/pulse"
[ -S "$out/pulse.sock" ] || fail "pulseaudio did not start: $(cat "$out/pulse.txt")"
[ -n "${CORES:-}" ] && taskset -acp "$CORES" "${pids[-1]}" >/dev/null
export PULSE_SERVER=unix:$out/pulse.sock SDL_AUDIODRIVER=pulseaudio
for _ in $(seq "${LOAD:-0}"); do
  "${pin[@]}" sh -c 'while :; do :; done' &
  pids+=($!)
done

# The stream's latency at the sink while the keys ring, sampled every half second.
sample_latency() {
  while :; do
    # The game's is the only stream playing: its buffer's latency, then the sink's.
    pactl list sink-inputs 2>/dev/null | sed -n 's/^\s*\(Buffer\|Sink\) Latency: \([0-9]*\) usec/\2/p' | paste -sd' '
    sleep 0.5
  done >"$1"
}

# run_game RUN KIND PROGRAM
run_game() {
  local dir=$out/$2-$1 sampler
  mkdir -p "$dir"
  GUESS_AUDIO_TRACE="$dir/audio-trace.txt" "${pin[@]}" "$3" --scale 1 --log "$dir/log.jsonl" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  game_pid=$!
  focus_window "$title" >/dev/null || exit 1
  to_line_prompt "$dir/log.jsonl" "$game_pid" || fail "$2 run $1: $(cat "$dir/stderr.txt")"
  sleep 0.3
  sample_latency "$dir/latency.txt" &
  sampler=$!
  "${pin[@]}" "$helper" "$keys" 255 >"$dir/times.txt" 2>"$dir/helper.txt" || fail "game run $1: $(cat "$dir/helper.txt")"
  kill "$sampler"; wait "$sampler" 2>/dev/null
  local bells
  bells=$(grep -c '"event":"bell"' "$dir/log.jsonl")
  [ "$bells" -ge "$keys" ] || fail "game run $1: $bells bells for $keys keys (the line did not fill?)"
  kill "$game_pid"; wait "$game_pid" 2>/dev/null; game_pid=
}

run_minimal() {
  local dir=$out/minimal$2-$1
  mkdir -p "$dir"
  MINIMAL_SDL_AUDIO_SAMPLES=$2 "${pin[@]}" "$minimal" 60 640 480 beep >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  game_pid=$!
  focus_window minimal_sdl >/dev/null || exit 1
  sleep 0.5
  "${pin[@]}" "$helper" "$keys" 0 >"$dir/times.txt" 2>"$dir/helper.txt" || fail "minimal run $1: $(cat "$dir/helper.txt")"
  kill "$game_pid"; wait "$game_pid" 2>/dev/null; game_pid=
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for run in $(seq "$games"); do
  if [ $((run % 2)) -eq 1 ]; then
    run_game "$run" game "$game"; [ -n "${BEFORE:-}" ] && run_game "$run" before "$BEFORE"
    run_minimal "$run" 960; run_minimal "$run" 480
  else
    run_minimal "$run" 480; run_minimal "$run" 960
    [ -n "${BEFORE:-}" ] && run_game "$run" before "$BEFORE"; run_game "$run" game "$game"
  fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$out" "$games" "$keys" "$load_before" "$load_after" "$(nproc)" "${LOAD:-0}" "${CORES:-all}" <<'EOF'
import glob, statistics, sys
out, games, keys, before, after, cores, load, pinned = sys.argv[1:]
def times(kind):
    values, lost, cut = [], 0, 0
    for path in sorted(glob.glob(f"{out}/{kind}-*/times.txt")):
        for line in open(path):
            if line.strip() == "timeout":
                lost += 1
                continue
            fields = line.split()
            values.append(float(fields[0]))
            # The first loud sample: barely loud where the sound fades in from its start.
            cut += len(fields) > 1 and int(fields[1]) > 2000
    return sorted(values), lost, cut
def figures(values):
    pick = lambda q: values[min(len(values) - 1, max(0, int(-(-q * len(values) // 1)) - 1))]
    return values[0], pick(0.5), pick(0.9), values[-1]
print(f"key -> sound at the sink, {games} runs x {keys} keys each, interleaved; load average {before} before, "
      f"{after} after ({cores} cores; {load} busy loops, cores {pinned})")
print(f"{'':30}{'min':>8}{'median':>8}{'p90':>8}{'max':>8}  ms")
rows = {}
for kind, name in (("game", "guess-game (line bell)"), ("before", "BEFORE (line bell)"),
                   ("minimal960", "minimal SDL2, 960-sample block"), ("minimal480", "minimal SDL2, 480-sample block")):
    values, lost, cut = times(kind)
    if not values:
        if kind == "before": continue
        sys.exit(f"key_sound.sh: no times for {name}")
    rows[kind] = figures(values)
    note = f"  ({lost} of {len(values) + lost} keys not heard within 1 s)" if lost else ""
    # The minimal program's beep starts at full level: only a sound that fades in can show a cut.
    note += f"  ({cut} began abruptly: the head cut)" if cut and not kind.startswith("minimal") else ""
    print(f"{name:30}" + "".join(f"{v:8.2f}" for v in rows[kind]) + note)
for kind in [k for k in ("before", "minimal960", "minimal480") if k in rows]:
    ratio = [g / m if m > 0 else float("inf") for g, m in zip(rows["game"], rows[kind])]
    print(f"{'ratio game/' + kind:30}" + "".join(f"{r:8.2f}" for r in ratio))
latencies = []
for path in glob.glob(f"{out}/game-*/latency.txt"):  # this build's only
    latencies += [[int(v) / 1000 for v in line.split()] for line in open(path) if len(line.split()) == 2]
if latencies:
    for name, values in (("buffer", [b for b, _ in latencies]), ("sink", [k for _, k in latencies]),
                         ("together", [b + k for b, k in latencies])):
        print(f"the game's stream latency (pactl), {name:8}: min {min(values):.1f}, median "
              f"{statistics.median(values):.1f}, max {max(values):.1f} ms over {len(values)} readings")
print("target: the game's bell within 15 ms of the key")
EOF
