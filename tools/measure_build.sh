#!/usr/bin/env bash
# Times a clean build of the default preset (`cmake --preset default && cmake --build build -jJOBS`)
# in two source trees, interleaved round by round (the order alternates), pinned to the same cores,
# and prints min/median/max of each and the ratio of the medians. With --units it then builds each
# tree once more with every compile and link timed, and lists the slowest steps.
#
#   tools/measure_build.sh [--rounds N] [--cores A,B] [--jobs J] [--units K] BEFORE_TREE AFTER_TREE
#
# Each tree is a checkout of this project (for instance `git clone /path/to/repo /tmp/before`); its
# build/ folder is removed before each round. Defaults: 3 rounds, cores 0,1, 2 jobs, no unit list.
set -euo pipefail
rounds=3 cores=0,1 jobs=2 units=0
while [[ $# -gt 2 ]]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --units) units=$2; shift 2 ;;
    *) echo "measure_build: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -eq 2 ]] || { sed -n '2,10p' "$0" >&2; exit 2; }
trees=("$(cd "$1" && pwd)" "$(cd "$2" && pwd)")
names=(before after)
for tree in "${trees[@]}"; do
  [[ -f "$tree/CMakePresets.json" ]] || { echo "measure_build: $tree has no CMakePresets.json" >&2; exit 2; }
done

clean_build() {  # TREE LOG [extra configure arguments]: prints the seconds taken
  local tree=$1 log=$2; shift 2
  rm -rf "$tree/build"
  local start end
  start=$(date +%s.%N)
  (cd "$tree" && taskset -c "$cores" sh -c 'cmake --preset default "$@" && cmake --build build -j'"$jobs" sh "$@") >"$log" 2>&1 \
    || { echo "measure_build: the build in $tree failed, see $log" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

out=$(mktemp -d /tmp/measure_build.XXXXXX)
echo "cores $cores, -j$jobs, $rounds rounds; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A times
for ((r = 1; r <= rounds; r++)); do
  order=(0 1)
  ((r % 2 == 0)) && order=(1 0)
  for i in "${order[@]}"; do
    t=$(clean_build "${trees[$i]}" "$out/${names[$i]}-$r.log")
    times[$i]+="$t "
    printf 'round %d %-6s %7.1f s (load %s)\n' "$r" "${names[$i]}" "$t" "$(cut -d' ' -f1 /proc/loadavg)"
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

stats() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; printf "%.1f %.1f %.1f\n", v[1], m, v[NR]}'; }
read -r bmin bmed bmax <<<"$(stats <<<"${times[0]}")"
read -r amin amed amax <<<"$(stats <<<"${times[1]}")"
printf '\n| s | min | median | max |\n|---|---|---|---|\n'
printf '| before | %s | %s | %s |\n| after | %s | %s | %s |\n' "$bmin" "$bmed" "$bmax" "$amin" "$amed" "$amax"
printf '| after / before | %.2f | %.2f | %.2f |\n' "$(echo "$amin/$bmin" | bc -l)" "$(echo "$amed/$bmed" | bc -l)" "$(echo "$amax/$bmax" | bc -l)"

if ((units > 0)); then
  # Every compile and link goes through a launcher that logs its seconds and its output file.
  launcher="$out/timed"
  cat >"$launcher" <<'EOF'
#!/bin/sh
start=$(date +%s%N)
"$@"
rc=$?
end=$(date +%s%N)
target=?
prev=
for a in "$@"; do [ "$prev" = -o ] && target=$a; prev=$a; done
echo "$(( (end - start) / 1000000 )) $target" >>"$TIMED_LOG"
exit $rc
EOF
  chmod +x "$launcher"
  for i in 0 1; do
    export TIMED_LOG="$out/${names[$i]}-units.txt"
    : >"$TIMED_LOG"
    t=$(clean_build "${trees[$i]}" "$out/${names[$i]}-units.log" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
      -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_LINKER_LAUNCHER="$launcher" -DCMAKE_C_LINKER_LAUNCHER="$launcher")
    printf '\n%s (%.1f s with the launcher): %d steps, %.1f s of compiling and linking; the %d slowest:\n' \
      "${names[$i]}" "$t" "$(wc -l <"$TIMED_LOG")" "$(awk '{s += $1} END {print s / 1000}' "$TIMED_LOG")" "$units"
    sort -rn "$TIMED_LOG" | head -n "$units" | awk '{printf "  %6.2f s  %s\n", $1 / 1000, $2}'
    echo "  links:"
    grep -v '\.o$\|\.gch$' "$TIMED_LOG" | sort -rn | head -n 8 | awk '{printf "  %6.2f s  %s\n", $1 / 1000, $2}'
    rm -rf "${trees[$i]}/build"
  done
fi
echo "logs in $out"
