#!/usr/bin/env bash
# What one setting costs on the home screen: the web process's CPU time with the setting on and
# off, in one run, under Xvfb and a session bus, against the demo channel (built and served as
# scripts/run.sh does). Prints figures; never fails on them.
#   scripts/bench-setting.sh light [--seconds N] [--settle N]   the lit backdrop (goal 1.25x)
#   scripts/bench-setting.sh pet [--seconds N] [--settle N]     the desktop pet, idle (goal 1.3x)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
key="${1:?which setting: light or pet}"
shift
case "$key" in
  light) goal=1.25 ;;
  pet) goal=1.3 ;;
  *) goal=1.25 ;;
esac
./scripts/install-deps.sh
source scripts/demo-channel.sh
build="$root/${BUILD_DIR:-build}"
demo="$build/demo"
out="$build/bench-setting"
mkdir -p "$demo" "$out"
demo_build "$build" "$demo"
demo_publish "$build" "$demo/keys/channel.key" "$out/channel"
demo_serve "$out/channel" "$out/port" "$out/channel.log"
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  python3 tools/bench/setting_cpu.py --key "$key" --goal "$goal" --shell "$build/halvoren" --channel-url "$channel_url" "$@" \
  2> >(grep -v -e '^dbus-daemon' -e SpiRegistry >&2)
