#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release benchmarks and runs them all; each figure is printed
# beside its target, and the exit status is non-zero where a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
cmake --preset release -DBINGO_BENCH=ON >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null || exit 2
b=build/release/bench
status=0
echo "== the rules alone"
"$b/bench_rules" --benchmark_min_time=1 || status=1
echo "== roulette rhythm (real event loop, real timers)"
"$b/bench_rhythm" || status=1
echo "== the sound's cost to the window (private PulseAudio)"
"$b/bench_beep" || status=1
echo "== the desktop (Xvfb, openbox, private PulseAudio)"
"$b/bench_desktop" build/release/src/app/bingo-caller "$b/bench_baseline" || status=1
echo "== the hall view beside the windowed program, 1920 x 1080 and 3840 x 2160;"
echo "   its memory beside the bare window full screen (bench_baseline --full-screen)"
"$b/bench_desktop" build/release/src/app/bingo-caller "$b/bench_baseline" --hall-only || status=1
echo "== the room view on a 1920 x 1080 and a 3840 x 2160 television beside the laptop,"
echo "   against the windowed program; its memory beside the bare window with a window"
echo "   of the television's size (bench_baseline --room)"
"$b/bench_desktop" build/release/src/app/bingo-caller "$b/bench_baseline" --room-only || status=1
exit $status
