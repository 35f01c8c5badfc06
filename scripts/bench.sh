#!/usr/bin/env bash
# Start-up benchmark: builds the shell and the floor program, then compares their time to ready
# and their memory under Xvfb and a session bus. Prints figures; never fails on them.
#   scripts/bench.sh            10 runs of each
#   scripts/bench.sh 5          5 runs of each
#   N=5 scripts/bench.sh        the same; further arguments go to tools/bench/startup_bench.py
# BUILD_DIR chooses the build folder (default build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
runs="${N:-10}"
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  runs="$1"
  shift
fi
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" halvoren hv-bench-floor
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  python3 tools/bench/startup_bench.py --shell "$build/halvoren" \
  --floor "$build/tools/bench/hv-bench-floor" --runs "$runs" "$@"
