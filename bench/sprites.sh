#!/usr/bin/env bash
# Sprite stress: plays tests/games/bench_sprites (32 x 32 sprites moving and bouncing, more
# added every second while each frame stays under 1/60 s) and prints the largest number of
# sprites held at 60 frames per second. The whole path runs: bytecode, instances, sprite
# drawing, OpenGL (Mesa's llvmpipe on a virtual display when there is no display).
#
#   bench/sprites.sh [BUILD_DIR]      (default: build; the game is built into BUILD_DIR/games)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
game="$build/games/bench_sprites.unx"
[ -f "$game" ] || "$build/mkgame" "$root/tests/games/bench_sprites.game" -o "$game"
run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1280x1024x24")
out=$("${run[@]}" "$build/runner" -game "$game" -noerrors 2>&1 | tr -d '\r' || true)
n=$(printf '%s\n' "$out" | sed -n 's/^bench_sprites: largest N at 60 fps: //p' | tail -n 1)
[ -n "$n" ] || { echo "bench_sprites: the game printed no result" >&2; exit 1; }
echo "$n"
