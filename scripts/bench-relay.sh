#!/usr/bin/env bash
# Relay benchmark, in two parts that print figures and never fail on them:
#  1. hv-bench-relay times lines through the core link between threads (core_send out, the
#     "core" event back) beside a plain loopback echo. Arguments go to it, e.g.
#       scripts/bench-relay.sh --lines 50000 --block 1000 --push 200000 --rounds 7
#  2. hv-bench-page-relay runs the real shell with a benchmark page that, in one interleaved
#     run, times a request from the page through core_send to a loopback peer and its answer
#     back to the page, beside a bare bridge echo. HV_BENCH_LINES, HV_BENCH_BLOCK and
#     HV_BENCH_WARMUP set its counts (default 3000, 100, 300). Without a display it runs under
#     xvfb-run.
# BUILD_DIR chooses the build folder (default build-relay).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${BUILD_DIR:-build-relay}"
cmake -S . -B "$build" -G Ninja -DHV_WEB_BUILD=OFF >/dev/null
ninja -C "$build" -j3 hv-bench-relay hv-bench-page-relay hv-bench-relay-peer
"$build/tools/bench/hv-bench-relay" "$@"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
touch "$tmp/Launcher.jar"
page=(env HV_CHANNEL_URL="http://127.0.0.1:1/manifest.json" HV_DATA_DIR="$tmp/data" XDG_STATE_HOME="$tmp/state" XDG_CACHE_HOME="$tmp/cache"
  XDG_DATA_HOME="$tmp/xdg-data" XDG_CONFIG_HOME="$tmp/config"
  HV_JAVA="$root/$build/tools/bench/hv-bench-relay-peer" HV_LAUNCHER_JAR="$tmp/Launcher.jar"
  HV_BENCH_PEER_OUT="$tmp/peer-times.txt"
  "$root/$build/tools/bench/hv-bench-page-relay")
if [[ -z "${DISPLAY:-}" ]]; then
  page=(xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "${page[@]}")
fi
timeout 300 "${page[@]}" 2>"$tmp/stderr.txt" || { echo "page relay benchmark did not finish:"; tail -20 "$tmp/stderr.txt"; }
