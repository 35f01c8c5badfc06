#!/usr/bin/env bash
# Idle processor time of the launcher left alone, beside the floor program (hv-bench-floor with
# WebKit's sandbox on) in the same run: the home screen and the sign-in screen, each focused (in
# its first minute and again once left alone for --alone seconds), away (another window focused)
# and minimised, by process, under Xvfb with openbox and a session bus,
# against the demo channel (built and served as scripts/run.sh does). Prints figures; never fails
# on them.
#   scripts/bench-idle.sh [--seconds N] [--settle N] [--alone N] [--screens home,login] [--cpus 6,7]
#                         [--settings '{"pet": false, "devTheme": "winter"}']
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh
source scripts/demo-channel.sh
build="$root/${BUILD_DIR:-build}"
out="$build/bench-idle"
cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" halvoren hv-bench-floor >/dev/null
demo_channel "$build" "$out"
bench_session python3 tools/bench/idle_cpu.py --shell "$build/halvoren" \
  --floor "$build/tools/bench/hv-bench-floor" --channel-url "$channel_url" "$@"
