#!/usr/bin/env bash
# Runs every workload as a game (tests/games/bench_*.game, played with -headless) and as a
# Lua 5.4 program (bench/compare/*.lua), times whole processes (processor time, the median of
# the runs), subtracts each side's empty program and prints runner/Lua per workload.
#
#   bench/compare-lua.sh [BUILD_DIR]      (default: build; RUNS=N sets the runs per program)
#
# Installs lua5.4 from Debian when it is missing, and starts its own X server
# (xvfb-run) when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
runs=${RUNS:-5}

missing=()
command -v lua5.4 >/dev/null || missing+=(lua5.4)
command -v xvfb-run >/dev/null || [ -n "${DISPLAY:-}" ] || missing+=(xvfb)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y "${missing[@]}" >/dev/null
fi

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$0" "$@"
fi

for tool in runner mkgame; do
  if [ ! -x "$build/$tool" ]; then
    echo "compare-lua: $build/$tool is missing; build first (scripts/build)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# workload, the line both sides must print (an extended regular expression)
workloads=(
  "fib 196418"
  "loop_local 10000000"
  "loop_global 10000000"
  "loop_self 10000000"
  "concat (x{10000}){10}"
  "array 499999500000"
  "with 1000"
)

game() { echo "$work/bench_$1.unx"; }
runner_cmd() { echo "$build/runner -game $(game "$1") -headless"; }
lua_cmd() { echo "lua5.4 $root/bench/compare/$1.lua"; }

# Processor seconds (user + system) of one run of a command.
cputime() {
  local TIMEFORMAT='%3U %3S'
  { time $1 >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}

# The median of the numbers on standard input.
median() {
  sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# Times a workload and each side's empty program in turn, after one warm-up of each, and
# prints the medians: runner, runner's empty program, Lua, Lua's empty program. The median
# and the interleaving keep a slow start-up now and then, or a machine that slows down for a
# while, from moving the result; the start-up of the runner (window, OpenGL) spreads far more
# than a short workload runs.
measure() {
  local cmds=("$(runner_cmd "$1")" "$(runner_cmd empty)" "$(lua_cmd "$1")" "$(lua_cmd empty)")
  local times=("" "" "" "") i k
  for k in 0 1 2 3; do ${cmds[$k]} >/dev/null 2>&1 || true; done
  for ((i = 0; i < runs; i++)); do
    for k in 0 1 2 3; do times[$k]+="$(cputime "${cmds[$k]}") "; done
  done
  for k in 0 1 2 3; do tr ' ' '\n' <<<"${times[$k]}" | grep . | median; done | paste -sd' '
}

# Checks that a program prints the expected line, so a wrong result never passes as fast.
check() {
  local out
  out=$($1 2>&1 || true)
  if ! grep -qEx "$2" <<<"$out"; then
    echo "compare-lua: '$1' did not print $2; it printed:" >&2
    tail -3 <<<"$out" | cut -c1-200 >&2
    return 1
  fi
}

for w in empty "${workloads[@]}"; do
  name=${w%% *}
  "$build/mkgame" "$root/tests/games/bench_$name.game" -o "$(game "$name")"
done

printf '%-12s %10s %10s %8s   (processor seconds, median of %d runs, less the median of each side'"'"'s empty program)\n' \
  workload runner lua ratio "$runs"
status=0
for w in "${workloads[@]}"; do
  name=${w%% *}
  expect=${w#* }
  if ! check "$(runner_cmd "$name")" "$expect" || ! check "$(lua_cmd "$name")" "$expect"; then
    printf '%-12s %10s\n' "$name" failed
    status=1
    continue
  fi
  read -r r rb l lb <<<"$(measure "$name")"
  awk -v n="$name" -v r="$r" -v l="$l" -v rb="$rb" -v lb="$lb" 'BEGIN {
    r -= rb; l -= lb
    if (r < 0.0005) r = 0.0005
    if (l < 0.0005) l = 0.0005
    printf "%-12s %10.3f %10.3f %8.2f\n", n, r, l, r / l
  }'
done
exit $status
