#!/usr/bin/env bash
# Runs every workload as a game (tests/games/bench_*.game, played with -headless), as a Lua 5.4
# program and as the same program under LuaJIT 2.1's interpreter (`luajit -joff`)
# (bench/compare/*.lua), times whole processes (processor time, the median of the runs),
# subtracts each side's empty program and prints runner/Lua and runner/LuaJIT per workload.
#
#   bench/compare-lua.sh [BUILD_DIR]      (default: build)
#
#   RUNS=N        runs per program (default 5)
#   MIN_LUA=S     the least processor seconds Lua 5.4 spends on each workload (default 0.5):
#                 every workload is sized up until it does, the same size on every side
#   SIZES="w=n …" fixed sizes instead (e.g. SIZES="fib=32 loop_local=100000000")
#
# The size of a workload is the number on the lines marked "size" in its game and its Lua
# program. Installs lua5.4 and luajit from Debian when missing, and runs all programs under
# one X server of its own (xvfb-run) when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
runs=${RUNS:-5}
min_lua=${MIN_LUA:-0.5}

missing=()
command -v lua5.4 >/dev/null || missing+=(lua5.4)
command -v luajit >/dev/null || missing+=(luajit)
command -v xvfb-run >/dev/null || [ -n "${DISPLAY:-}" ] || missing+=(xvfb)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y "${missing[@]}" >/dev/null
fi

# One server for every run: -noreset keeps it from resetting each time its last client leaves.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi

for tool in runner mkgame; do
  if [ ! -x "$build/$tool" ]; then
    echo "compare-lua: $build/$tool is missing; build first (scripts/build)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# workload, how its work grows with its size: lin (in proportion), fib (by the golden ratio a
# step) or sq (with the square: concat copies the whole string at every join)
workloads=(
  "fib fib"
  "loop_local lin"
  "loop_global lin"
  "loop_self lin"
  "concat sq"
  "array lin"
  "with lin"
  "method lin"
)

# The line a workload of a size must print.
expected() {
  case $1 in
    fib) awk -v n="$2" 'BEGIN { a = 0; b = 1; for (i = 0; i < n; i++) { t = a + b; a = b; b = t } printf "%.0f\n", a }' ;;
    concat) printf "%*s\n" "$2" "" | tr ' ' x ;;
    array) awk -v r="$2" 'BEGIN { n = r * 1000; printf "%.0f\n", n * (n - 1) / 2 }' ;;
    *) echo "$2" ;;
  esac
}

# Writes the game and the Lua program of a workload at a size (the number on each line
# marked "size"); the empty program has no such line.
make_programs() {
  sed "/; size/ s/[0-9][0-9]*/$2/" "$root/tests/games/bench_$1.game" >"$work/$1.game"
  "$build/mkgame" "$work/$1.game" -o "$work/$1.unx" >/dev/null
  sed "/-- size/ s/[0-9][0-9]*/$2/" "$root/bench/compare/$1.lua" >"$work/$1.lua"
}

# The runner's audio device mixes on a thread of its own for as long as the process lives, a
# cost of the wall clock (a loaded machine's) rather than of the work; OpenAL's null device
# keeps that thread's share small and steady.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

runner_cmd() { echo "$build/runner -game $work/$1.unx -headless"; }
lua_cmd() { echo "lua5.4 $work/$1.lua"; }
luajit_cmd() { echo "luajit -joff $work/$1.lua"; }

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
# prints the medians: runner, runner's empty program, Lua, Lua's empty program, LuaJIT,
# LuaJIT's empty program. The median and the interleaving keep a slow start-up now and then,
# or a machine that slows down for a while, from moving the result.
measure() {
  local cmds=("$(runner_cmd "$1")" "$(runner_cmd empty)" "$(lua_cmd "$1")" "$(lua_cmd empty)"
              "$(luajit_cmd "$1")" "$(luajit_cmd empty)")
  local times=("" "" "" "" "" "") i k
  for k in 0 1 2 3 4 5; do ${cmds[$k]} >/dev/null 2>&1 || true; done
  for ((i = 0; i < runs; i++)); do
    for k in 0 1 2 3 4 5; do times[$k]+="$(cputime "${cmds[$k]}") "; done
  done
  for k in 0 1 2 3 4 5; do tr ' ' '\n' <<<"${times[$k]}" | grep . | median; done | paste -sd' '
}

# Checks that a program prints the expected line, so a wrong result never passes as fast.
check() {
  local out
  out=$($1 2>&1 || true)
  # (from a file: concat's line outgrows what one argument may hold)
  printf '%s\n' "$2" >"$work/expected"
  if ! grep -qxF -f "$work/expected" <<<"$out"; then
    echo "compare-lua: '$1' did not print $(cut -c1-60 <<<"$2"); it printed:" >&2
    tail -3 <<<"$out" | cut -c1-200 >&2
    return 1
  fi
}

# The size at which Lua 5.4 spends at least min_lua seconds on a workload, from the size in
# its files: one timed run must reach a fifth more than that, so that the median of the measured
# runs stays above it on a busy machine; each try aims 40% above (rounded up to two significant
# digits).
size_for() {
  local name=$1 growth=$2 size t
  size=$(grep -m1 -- '-- size' "$root/bench/compare/$name.lua" | grep -o '[0-9][0-9]*' | head -1)
  while :; do
    make_programs "$name" "$size"
    t=$(cputime "$(lua_cmd "$name")")
    if awk -v t="$t" -v m="$min_lua" 'BEGIN { exit !(t >= 1.2 * m) }'; then break; fi
    size=$(awk -v s="$size" -v t="$t" -v m="$min_lua" -v g="$growth" 'BEGIN {
      f = 1.4 * m / (t < 0.01 ? 0.01 : t)
      if (g == "fib") { n = s + int(log(f) / log(1.618) + 0.999); if (n == s) n = s + 1 }
      else if (g == "sq") n = int(s * sqrt(f) + 1)
      else n = int(s * f + 1)
      if (g != "fib" && n >= 100) { p = 10 ^ int(log(n) / log(10) - 1); n = int((n + p - 1) / p) * p }
      print n
    }')
  done
  echo "$size"
}

make_programs empty 0
declare -A fixed=()
for kv in ${SIZES:-}; do fixed[${kv%%=*}]=${kv#*=}; done

printf '%-12s %10s %10s %10s %10s %10s %10s   (processor seconds, median of %d runs, less the median of each side'"'"'s empty program)\n' \
  workload size runner lua5.4 luajit-joff runner/lua runner/jit "$runs"
status=0
for w in "${workloads[@]}"; do
  name=${w%% *}
  if [ -n "${fixed[$name]:-}" ]; then
    size=${fixed[$name]}
    make_programs "$name" "$size"
  else
    size=$(size_for "$name" "${w#* }")
  fi
  expect=$(expected "$name" "$size")
  if ! check "$(runner_cmd "$name")" "$expect" || ! check "$(lua_cmd "$name")" "$expect" ||
     ! check "$(luajit_cmd "$name")" "$expect"; then
    printf '%-12s %10s %10s\n' "$name" "$size" failed
    status=1
    continue
  fi
  read -r r rb l lb j jb <<<"$(measure "$name")"
  awk -v n="$name" -v s="$size" -v r="$r" -v l="$l" -v j="$j" -v rb="$rb" -v lb="$lb" -v jb="$jb" 'BEGIN {
    r -= rb; l -= lb; j -= jb
    if (r < 0.0005) r = 0.0005
    if (l < 0.0005) l = 0.0005
    if (j < 0.0005) j = 0.0005
    printf "%-12s %10s %10.3f %10.3f %10.3f %10.2f %10.2f\n", n, s, r, l, j, r / l, r / j
  }'
done
exit $status
