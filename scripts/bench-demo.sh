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
runs="${N:-5}"
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  runs="$1"
  shift
fi

build="$root/${BUILD_DIR:-build}"
demo="$build/demo"
bench="$build/demo-bench"
mkdir -p "$demo" "$bench"

cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" hv-channel standin-core
tool="$build/tools/channel/hv-channel"
if [ ! -s "$demo/keys/channel.pub" ] || [ ! -s "$demo/keys/channel.key" ]; then
  mkdir -p "$demo/keys"
  "$tool" keygen "$demo/keys/channel.key" "$demo/keys/channel.pub" >/dev/null
fi
key="$(tr -d '[:space:]' <"$demo/keys/channel.pub")"
cmake -S . -B "$build" -G Ninja -DHV_CHANNEL_KEY="$key" >/dev/null
ninja -C "$build" halvoren

# The channel exactly as the demo publishes it.
java_bin="$(readlink -f "$(command -v java)")"
java_major="$(java -XshowSettings:properties -version 2>&1 | sed -n 's/^ *java.specification.version = //p')"
[ -n "$java_major" ] || { echo "bench-demo.sh: cannot read the Java version" >&2; exit 1; }
channel="$bench/channel"
rm -rf "$channel" && mkdir -p "$channel/java/runtime/bin"
cp "$build/tools/standin-core/standin-core.jar" "$channel/Launcher.jar"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$java_bin" >"$channel/java/runtime/bin/java"
chmod 0755 "$channel/java/runtime/bin/java"
printf 'JAVA_VERSION="%s"\nOS_ARCH="x86_64"\n' "$java_major" >"$channel/java/runtime/release"
tar -czf "$channel/java/runtime.tar.gz" -C "$channel/java" runtime && rm -rf "$channel/java/runtime"
"$tool" manifest "$channel" --launcher "$channel/Launcher.jar" \
  --java "$channel/java/runtime.tar.gz" --java-version "$java_major" --java-min-major "$java_major" \
  --issued "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >/dev/null
"$tool" sign "$demo/keys/channel.key" "$channel/manifest.json"

rm -f "$bench/port"
"$tool" serve "$channel" --port-file "$bench/port" --log "$bench/channel.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$bench/port" ] && break; sleep 0.05; done
[ -s "$bench/port" ] || { echo "bench-demo.sh: the channel server did not start" >&2; exit 1; }

unset HV_JAVA HV_LAUNCHER_JAR HV_LAUNCHER_URL HV_UPDATE_MARKER HV_UPDATED_FROM
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  python3 tools/bench/demo_bench.py --shell "$build/halvoren" \
  --channel-url "http://127.0.0.1:$(cat "$bench/port")/manifest.json" --runs "$runs" "$@" \
  2> >(grep -v -e '^dbus-daemon' -e SpiRegistry >&2)
