#!/usr/bin/env bash
# The golden games: the eight fixed games of tools/run_corpus.sh, played by guess-game-replay and
# held against the files in this folder: each game's log whole, and the SHA-256 of every screen,
# the WAV, standard output, standard error and the status.
# Usage: check_golden.sh GUESS_GAME_REPLAY WORK_DIR [--rebless]
# After a change that is meant to alter the games, re-bless them on purpose (and say why in the
# commit):  tests/golden/check_golden.sh build/guess-game-replay build/golden --rebless
set -euo pipefail
replay=$1
work=$2
rebless=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$work/corpus
bash "$here/../../tools/run_corpus.sh" "$replay" "$corpus" >/dev/null

# One line per file: its hash and its name within the game's folder.
digest() {
  (cd "$1" && find . -type f ! -name log.jsonl | LC_ALL=C sort | xargs sha256sum)
}

status=0
for game in "$corpus"/run*; do
  name=$(basename "$game")
  if [[ "$rebless" == --rebless ]]; then
    mkdir -p "$here/$name"
    cp "$game/log.jsonl" "$here/$name/log.jsonl"
    digest "$game" >"$here/$name/SHA256SUMS"
    continue
  fi
  if ! cmp -s "$game/log.jsonl" "$here/$name/log.jsonl"; then
    echo "golden: $name: the log differs from tests/golden/$name/log.jsonl:" >&2
    diff "$here/$name/log.jsonl" "$game/log.jsonl" | head -20 >&2 || true
    status=1
  fi
  if ! diff <(cat "$here/$name/SHA256SUMS") <(digest "$game") >"$work/$name.diff"; then
    echo "golden: $name: these outputs differ (< blessed, > now):" >&2
    cat "$work/$name.diff" >&2
    status=1
  fi
done
if [[ "$rebless" == --rebless ]]; then
  echo "golden: re-blessed $(ls -d "$corpus"/run* | wc -l) games in $here"
elif [[ $status == 0 ]]; then
  echo "golden: $(ls -d "$corpus"/run* | wc -l) games byte for byte as blessed"
fi
exit $status
