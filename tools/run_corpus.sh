#!/usr/bin/env bash
# Plays a fixed set of eight games (lost, won, bad input, Ctrl+C, pauses cut or run out, typed-ahead
# keys) with guess-game-replay and keeps every output of each: screens, log, WAV, standard output and
# error, and the status. Run it with two builds and compare the folders (diff -r) to see that a change
# leaves the headless games byte for byte as they were.
# Usage: tools/run_corpus.sh [GUESS_GAME_REPLAY [OUTPUT_DIR]]   (defaults: build/guess-game-replay, corpus)
set -u
replay=${1:-build/guess-game-replay}
out=${2:-corpus}
[ -x "$replay" ] || { echo "run_corpus: $replay is not a program" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
i=0
while IFS='|' read -r clock keys; do
  i=$((i + 1))
  run=$out/run$i
  mkdir -p "$run"
  "$replay" --clock "$clock" --keys "$keys" --screens "$run/shots" --log "$run/log.jsonl" --wav "$run/sound.wav" \
    --max-seconds 400 >"$run/stdout" 2>"$run/stderr"
  echo $? >"$run/status"
done <<'GAMES'
12:34:56.78|{input}5{enter}{input}6{enter}
00:00:00.00|{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{input}3{enter}{input}9{enter}
08:15:00.00|{input}abc{enter}{input}99999{enter}{input}1{enter}{input}2{enter}
23:59:59.99|{input}{ctrl+c}x
10:00:00.00|{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{input}1{enter}{input}2{enter}{input}3{enter}{pause}{shift}{pause}{shift}
07:07:07.07|{enter}{enter}
12:34:56.78|{input}1{enter}{input}7{enter}{pause}{shift}{pause}{shift}
08:15:00.00|{input}6{enter}{pause}{shift}{wait 20}{alt}
GAMES
echo "run_corpus: $i games in $out"
