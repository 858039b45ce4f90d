#!/usr/bin/env bash
# Sprite stress: plays tests/games/bench_sprites (32 x 32 sprites moving and bouncing, more
# added every second while each frame stays under 1/60 s) and prints the largest number of
# sprites held at 60 frames per second. The whole path runs: bytecode, instances, sprite
# drawing, OpenGL (Mesa's llvmpipe on a virtual display when there is no display).
# Then runs the driver's own limit for the same picture, BUILD_DIR/gl_sprites_baseline (one
# buffer, one draw call), which finds its largest N by halving the step within 2%, and prints
# both counts and their ratio runner/baseline.
#
#   bench/sprites.sh [BUILD_DIR]      (default: build; the game is built into BUILD_DIR/games)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
game="$build/games/bench_sprites.unx"
source="$root/tests/games/bench_sprites.game"
mkdir -p "$build/games"
[ "$game" -nt "$source" ] || "$build/mkgame" "$source" -o "$game"
run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1280x1024x24")
out=$("${run[@]}" "$build/runner" -game "$game" -noerrors 2>&1 | tr -d '\r' || true)
n=$(printf '%s\n' "$out" | sed -n 's/^bench_sprites: largest N at 60 fps: //p' | tail -n 1)
[ -n "$n" ] || { echo "bench_sprites: the game printed no result" >&2; exit 1; }
base_out=$("${run[@]}" "$build/gl_sprites_baseline" --largest "$root/tests/games/demo/bench_ball.png" 2>/dev/null || true)
base=$(printf '%s\n' "$base_out" | sed -n 's/^gl_sprites_baseline: largest N at 60 fps: //p' | tail -n 1)
[ -n "$base" ] || { echo "bench_sprites: the baseline printed no result" >&2; exit 1; }
echo "runner: $n"
echo "baseline: $base"
awk -v r="$n" -v b="$base" 'BEGIN { printf "ratio runner/baseline: %.2f\n", (b > 0 ? r / b : 0) }'
