#!/usr/bin/env bash
# Idle processor time of the launcher left alone, beside the floor program (hv-bench-floor with
# WebKit's sandbox on) in the same run: the home screen and the sign-in screen, each focused, away
# (another window focused) and minimised, by process, under Xvfb with openbox and a session bus,
# against the demo channel (built and served as scripts/run.sh does). Prints figures; never fails
# on them.
#   scripts/bench-idle.sh [--seconds N] [--settle N] [--screens home,login] [--cpus 6,7]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh
source scripts/demo-channel.sh
build="$root/${BUILD_DIR:-build}"
demo="$build/demo"
out="$build/bench-idle"
mkdir -p "$demo" "$out"
cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" halvoren hv-bench-floor >/dev/null
demo_build "$build" "$demo"
demo_publish "$build" "$demo/keys/channel.key" "$out/channel"
demo_serve "$out/channel" "$out/port" "$out/channel.log"
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  python3 tools/bench/idle_cpu.py --shell "$build/halvoren" --floor "$build/tools/bench/hv-bench-floor" \
  --channel-url "$channel_url" "$@" \
  2> >(grep -v -e '^dbus-daemon' -e SpiRegistry >&2)
