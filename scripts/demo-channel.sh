# Sourced by scripts/run.sh and scripts/bench-demo.sh: the demo's key pair, the shell built with
# it, and the local signed channel that offers the stand-in core as "Launcher.jar".

# demo_build BUILD DEMO: builds the channel tool and the stand-in core, makes the demo key pair
# in DEMO/keys once (never committed), and builds the shell with its public half as the channel
# key. Sets `tool` to the channel tool's path.
demo_build() {
  local build="$1" demo="$2"
  cmake -S . -B "$build" -G Ninja >/dev/null
  ninja -C "$build" hv-channel standin-core
  tool="$build/tools/channel/hv-channel"
  if [ ! -s "$demo/keys/channel.pub" ] || [ ! -s "$demo/keys/channel.key" ]; then
    mkdir -p "$demo/keys"
    "$tool" keygen "$demo/keys/channel.key" "$demo/keys/channel.pub" >/dev/null
  fi
  local key
  key="$(tr -d '[:space:]' <"$demo/keys/channel.pub")"
  cmake -S . -B "$build" -G Ninja -DHV_CHANNEL_KEY="$key" >/dev/null
  ninja -C "$build" halvoren
}

# demo_publish BUILD DEMO CHANNEL: writes and signs the channel folder. The machine's Java
# decides the minimum the channel asks for, so the demo runs on it; the channel's runtime is a
# small wrapper that hands over to the machine's java, for machines without a suitable Java.
demo_publish() {
  local build="$1" demo="$2" channel="$3" java_bin java_major
  java_bin="$(readlink -f "$(command -v java)")"
  # The major version from the runtime's release file: JAVA_VERSION="17.0.15" gives 17.
  java_major="$(sed -n 's/^JAVA_VERSION="\{0,1\}\([0-9]*\).*/\1/p' "$(dirname "$(dirname "$java_bin")")/release" 2>/dev/null || true)"
  [ -n "$java_major" ] || { echo "demo: cannot read the Java version" >&2; return 1; }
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
}

# demo_serve CHANNEL PORT_FILE LOG: serves the channel on loopback until this shell exits.
# Sets `channel_url`.
demo_serve() {
  local channel="$1" port_file="$2" log="$3"
  rm -f "$port_file"
  "$tool" serve "$channel" --port-file "$port_file" --log "$log" &
  demo_server=$!
  trap 'kill "$demo_server" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.05; done
  [ -s "$port_file" ] || { echo "demo: the channel server did not start" >&2; return 1; }
  channel_url="http://127.0.0.1:$(cat "$port_file")/manifest.json"
  unset HV_JAVA HV_LAUNCHER_JAR HV_LAUNCHER_URL HV_UPDATE_MARKER HV_UPDATED_FROM
}
