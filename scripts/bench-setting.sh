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
out="$build/bench-setting"
demo_channel "$build" "$out"
bench_session python3 tools/bench/setting_cpu.py --key "$key" --goal "$goal" --shell "$build/halvoren" \
  --channel-url "$channel_url" "$@"
