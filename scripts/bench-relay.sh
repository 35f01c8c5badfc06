#!/usr/bin/env bash
# Relay benchmark: builds hv-bench-relay and runs it. It times lines through the core link
# (core_send out, the "core" event back) beside a plain loopback echo, and prints figures;
# it never fails on them. Arguments go to the program, e.g.
#   scripts/bench-relay.sh --lines 50000 --block 1000 --push 200000 --rounds 7
# BUILD_DIR chooses the build folder (default build-relay).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${BUILD_DIR:-build-relay}"
cmake -S . -B "$build" -G Ninja -DHV_WEB_BUILD=OFF >/dev/null
ninja -C "$build" hv-bench-relay
exec "$build/tools/bench/hv-bench-relay" "$@"
