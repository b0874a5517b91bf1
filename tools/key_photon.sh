#!/usr/bin/env bash
# Key to photon: from an XTest "5" to the digit's pixels on the X screen, for the game at its
# line prompt and for the minimal SDL2 program that flips its colour on a key (tools/minimal_sdl.c
# flip), both 640 x 480 windows on one private Xvfb, interleaved (GAMES runs of each, the order
# swapped every run), KEYS keys a run, each "5" taken back with a Backspace so the line never
# fills. The game's pauses are cut with Shift until its first line read. Prints min, median, p90
# and max for both and the game's ratio to the minimal program; the times of every key are in OUT.
# Needs the build's tools/key_photon and tools/minimal_sdl (libxtst-dev, libxext-dev) and xdotool.
# Usage: tools/key_photon.sh build/guess-game OUT [GAMES [KEYS]]   (default 5 and 20)
set -u
game=${1:?usage: key_photon.sh GUESS_GAME OUT [GAMES [KEYS]]}
out=${2:?usage: key_photon.sh GUESS_GAME OUT [GAMES [KEYS]]}
games=${3:-5}
keys=${4:-20}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb_session.sh"
key_tools "$game" key_photon "libxtst-dev libxext-dev" || exit 1
command -v xdotool >/dev/null || { echo "key_photon.sh: xdotool is not installed" >&2; exit 1; }
title=$(window_title "$game") || exit 1
mkdir -p "$out"
out=$(cd "$out" && pwd)
export XDG_CONFIG_HOME=$out/no-settings
export SDL_AUDIODRIVER=dummy
start_xvfb "$out/display" || exit 1

fail() { echo "key_photon.sh: $*" >&2; exit 1; }

run_game() {
  local dir=$out/game-$1 window
  mkdir -p "$dir"
  "$game" --scale 1 --log "$dir/log.jsonl" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  game_pid=$!
  window=$(focus_window "$title") || exit 1
  to_line_prompt "$dir/log.jsonl" "$game_pid" || fail "game run $1: $(cat "$dir/stderr.txt")"
  sleep 0.3
  "$helper" "$window" "$keys" >"$dir/times.txt" 2>"$dir/helper.txt" || fail "game run $1: $(cat "$dir/helper.txt")"
  # A line read that ended (an Enter, a full line) would leave the later keys timing something else.
  grep -q '"event":"line"' "$dir/log.jsonl" && fail "game run $1: the line read ended during the keys"
  kill "$game_pid"; wait "$game_pid" 2>/dev/null; game_pid=
}

run_minimal() {
  local dir=$out/minimal-$1 window
  mkdir -p "$dir"
  "$minimal" 60 640 480 flip >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  game_pid=$!
  window=$(focus_window minimal_sdl) || exit 1
  sleep 0.3
  "$helper" "$window" "$keys" >"$dir/times.txt" 2>"$dir/helper.txt" || fail "minimal run $1: $(cat "$dir/helper.txt")"
  kill "$game_pid"; wait "$game_pid" 2>/dev/null; game_pid=
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for run in $(seq "$games"); do
  if [ $((run % 2)) -eq 1 ]; then run_game "$run"; run_minimal "$run"; else run_minimal "$run"; run_game "$run"; fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$out" "$games" "$keys" "$load_before" "$load_after" "$(nproc)" <<'EOF'
import glob, sys
out, games, keys, before, after, cores = sys.argv[1:]
def times(kind):
    values, lost = [], 0
    for path in sorted(glob.glob(f"{out}/{kind}-*/times.txt")):
        for line in open(path):
            if line.strip() == "timeout": lost += 1
            else: values.append(float(line))
    return sorted(values), lost
def figures(values):
    pick = lambda q: values[min(len(values) - 1, max(0, int(-(-q * len(values) // 1)) - 1))]
    return values[0], pick(0.5), pick(0.9), values[-1]
print(f"key -> photon, {games} runs x {keys} keys each, interleaved; load average {before} before, {after} after ({cores} cores)")
print(f"{'':22}{'min':>8}{'median':>8}{'p90':>8}{'max':>8}  ms")
rows = {}
for kind, name in (("game", "guess-game"), ("minimal", "minimal SDL2 (flip)")):
    values, lost = times(kind)
    if not values: sys.exit(f"key_photon.sh: no times for {name}")
    rows[kind] = figures(values)
    note = f"  ({lost} of {len(values) + lost} keys not shown within 1 s)" if lost else ""
    print(f"{name:22}" + "".join(f"{v:8.2f}" for v in rows[kind]) + note)
ratio = [g / m if m > 0 else float("inf") for g, m in zip(rows["game"], rows["minimal"])]
print(f"{'ratio game/minimal':22}" + "".join(f"{r:8.2f}" for r in ratio))
print("target: the game's median and p90 no worse than the minimal program's (ratio <= 1.00)")
EOF
