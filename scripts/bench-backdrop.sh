#!/usr/bin/env bash
# The lit backdrop's CPU cost on the home screen with the ribbon drifting: the web process's CPU
# time with the lights on and with them off, in one run, under Xvfb and a session bus, against the
# demo channel (built and served as scripts/run.sh does). Prints figures; never fails on them.
#   scripts/bench-backdrop.sh [--seconds N] [--settle N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh
source scripts/demo-channel.sh
build="$root/${BUILD_DIR:-build}"
demo="$build/demo"
out="$build/bench-backdrop"
mkdir -p "$demo" "$out"
demo_build "$build" "$demo"
demo_publish "$build" "$demo/keys/channel.key" "$out/channel"
demo_serve "$out/channel" "$out/port" "$out/channel.log"
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  python3 tools/bench/backdrop_cpu.py --shell "$build/halvoren" --channel-url "$channel_url" "$@" \
  2> >(grep -v -e '^dbus-daemon' -e SpiRegistry >&2)
