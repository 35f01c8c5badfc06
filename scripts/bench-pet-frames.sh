#!/usr/bin/env bash
# The desktop pet's frame time in a real WebKitGTK window under Xvfb: the page's frame gaps and
# script time per frame (median and p95) for an idle figure and then for an emote playing with
# particles, in one run. Prints figures; never fails on them.
#   scripts/bench-pet-frames.sh [emote] [seconds]     (default floss, 10 s each)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh
emote="${1:-floss}"
seconds="${2:-10}"
build="$root/${BUILD_DIR:-build}"
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" hv-bench-pet-frames >/dev/null
./scripts/build-web.sh >/dev/null
out="$build/pet-lab"
(cd web && HV_LAB_OUT="$out" npx vite build -c vite.lab.config.ts >/dev/null)
echo "pet frame time, emote $emote, $seconds s each (load average $(cut -d' ' -f1 /proc/loadavg)):"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tools/bench/hv-bench-pet-frames" \
  "file://$out/pet-lab.html?bench=$seconds&emote=$emote"
