#!/usr/bin/env bash
# Emblem benchmark; prints figures and never fails on them:
#  1. hv-bench-emblem builds the largest emblem the limits allow (240 frames of 192 x 192, the
#     four sheet sizes) on one core, and times the Lanczos pass alone beside ImageMagick's
#     Lanczos filter on the same pixels. Its argument is the number of rounds (default 3).
#  2. A cache hit's latency through the "hvem" scheme: HV_BENCH_HVEM names a command that
#     measures it and prints its figures; by default scripts/bench-hvem.sh in the same build
#     folder (the emblem test shell's page timing loads of a cached sheet).
# BUILD_DIR chooses the build folder (default build-bench-emblem).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${BUILD_DIR:-build-bench-emblem}"
if ! cmake -S . -B "$build" -G Ninja -DHV_WEB_BUILD=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null ||
   ! ninja -C "$build" hv-bench-emblem >/dev/null; then
  echo "bench-emblem: build failed"
  exit 0
fi
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c 0)
"${pin[@]}" "$build/tools/bench/hv-bench-emblem" "$@" || echo "bench-emblem: the benchmark stopped early"

HV_BENCH_HVEM="${HV_BENCH_HVEM-$root/scripts/bench-hvem.sh $build}"
if [[ -n "${HV_BENCH_HVEM:-}" ]]; then
  bash -c "$HV_BENCH_HVEM" || echo "bench-emblem: the hvem measurement stopped early"
else
  echo "hvem cache hit: not measured (set HV_BENCH_HVEM to a command that measures it)"
fi
exit 0
