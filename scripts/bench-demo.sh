#!/usr/bin/env bash
# The demo's start, timed: builds the demo as scripts/run.sh does (its key pair, the shell built
# with it, the signed loopback channel offering the stand-in core and the wrapper runtime), serves
# the channel, and runs tools/bench/demo_bench.py under Xvfb and a session bus. It starts the shell
# several times with a fresh data folder each and prints how long each part of the start took, up
# to the page's signed-out screen. Prints figures; never fails on them.
#   scripts/bench-demo.sh            5 runs (after one warm-up run)
#   scripts/bench-demo.sh 9          9 runs; further arguments go to demo_bench.py
# BUILD_DIR chooses the build folder (default build, the demo's).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh
source scripts/demo-channel.sh
runs="${N:-5}"
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  runs="$1"
  shift
fi

build="$root/${BUILD_DIR:-build}"
bench="$build/demo-bench"

# The channel exactly as the demo publishes it.
demo_channel "$build" "$bench"

bench_session python3 tools/bench/demo_bench.py --shell "$build/halvoren" \
  --channel-url "$channel_url" --runs "$runs" "$@"
