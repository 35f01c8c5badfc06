#!/usr/bin/env bash
# Memory soak on one screen: builds the demo as scripts/run.sh does (its key pair, the shell built
# with it, the signed loopback channel offering the stand-in core), serves the channel, and runs
# tools/bench/soak.py under Xvfb and a session bus. The demo core starts signed in, so the page
# lands on the home screen by itself; every 30 s the memory of the shell and its web and network
# processes is printed, then the growth after a 2-minute warm-up. The floor program (hv-bench-floor)
# runs beside the launcher in the same run and is printed with it: the figure that counts is the
# launcher's growth over the floor's. Prints figures; never fails on them.
#   scripts/soak.sh            30 minutes on the home screen (after the 2-minute warm-up)
#   scripts/soak.sh 10         10 minutes; further arguments go to soak.py (--interval, --screen, ...)
# BUILD_DIR chooses the build folder (default build, the demo's); HV_STANDIN_SCENARIO the core's
# scenario (default signed-in).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh
source scripts/demo-channel.sh
minutes=30
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  minutes="$1"
  shift
fi

build="$root/${BUILD_DIR:-build}"
soak="$build/soak"

demo_channel "$build" "$soak"

# A fresh data folder with the demo servers' emblems in its cache, as scripts/run.sh --fresh leaves it.
demo_data "$root" "$build" "$soak/data" --fresh
ninja -C "$build" hv-bench-floor >/dev/null

export HV_STANDIN_SCENARIO="${HV_STANDIN_SCENARIO:-signed-in}"
bench_session python3 tools/bench/soak.py --shell "$build/halvoren" --floor "$build/tools/bench/hv-bench-floor" \
  --channel-url "$channel_url" --data "$soak/data" --minutes "$minutes" "$@"
