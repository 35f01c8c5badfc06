#!/usr/bin/env bash
# The demo: builds everything, publishes a local signed channel that offers the stand-in core as
# "Launcher.jar", serves it on loopback, and starts the shell pointed at it with a fresh data
# folder of its own, so the real boot, the core link and the page come up together.
#   scripts/run.sh            start the demo (under xvfb-run when there is no display)
# Everything lives in build/demo: the demo key pair (made once, never committed), the channel
# folder, the server's log and the data folder (made fresh on every start).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh

build="$root/build"
demo="$build/demo"
mkdir -p "$demo"

# The channel tool and the stand-in core first: the key they make is built into the shell.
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

# The machine's Java decides the minimum the channel asks for, so the demo runs on it.
java_bin="$(readlink -f "$(command -v java)")"
java_major="$(java -XshowSettings:properties -version 2>&1 | sed -n 's/^ *java.specification.version = //p')"
[ -n "$java_major" ] || { echo "run.sh: cannot read the Java version" >&2; exit 1; }

channel="$demo/channel"
rm -rf "$channel" && mkdir -p "$channel/java/runtime/bin"
cp "$build/tools/standin-core/standin-core.jar" "$channel/Launcher.jar"
# A small runtime for machines without a suitable Java: it hands over to the machine's java.
printf '#!/bin/sh\nexec "%s" "$@"\n' "$java_bin" >"$channel/java/runtime/bin/java"
chmod 0755 "$channel/java/runtime/bin/java"
printf 'JAVA_VERSION="%s"\nOS_ARCH="x86_64"\n' "$java_major" >"$channel/java/runtime/release"
tar -czf "$channel/java/runtime.tar.gz" -C "$channel/java" runtime && rm -rf "$channel/java/runtime"
"$tool" manifest "$channel" --launcher "$channel/Launcher.jar" \
  --java "$channel/java/runtime.tar.gz" --java-version "$java_major" --java-min-major "$java_major" \
  --issued "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >/dev/null
"$tool" sign "$demo/keys/channel.key" "$channel/manifest.json"

rm -f "$demo/port"
"$tool" serve "$channel" --port-file "$demo/port" --log "$demo/channel.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/port" ] && break; sleep 0.05; done
[ -s "$demo/port" ] || { echo "run.sh: the channel server did not start" >&2; exit 1; }

rm -rf "$demo/data"
export HV_DATA_DIR="$demo/data"
export HV_CHANNEL_URL="http://127.0.0.1:$(cat "$demo/port")/manifest.json"
unset HV_JAVA HV_LAUNCHER_JAR HV_LAUNCHER_URL HV_UPDATE_MARKER HV_UPDATED_FROM
echo "channel: $HV_CHANNEL_URL"
echo "data folder: $HV_DATA_DIR (shell log: $HV_DATA_DIR/logs/shell.log)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under xvfb-run"
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$build/halvoren" "$@"
else
  "$build/halvoren" "$@"
fi
