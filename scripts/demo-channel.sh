# shellcheck shell=bash
# Sourced by scripts/run.sh, scripts/bench-demo.sh, scripts/soak.sh and scripts/demo-env.sh, and
# run by the demo's binary test (tests/bin/road_e2e_test.cpp) for the same set-up: the demo's key
# pair, the shell built with it, the local signed channel that offers the stand-in core as
# "Launcher.jar", the demo data folder and the environment the demo's shell runs with.

# demo_build BUILD DEMO: builds the channel tool, the stand-in core and game and the demo's
# helpers, makes the demo key pair in DEMO/keys once (never committed), and builds the shell with
# its public half as the channel key. Sets `tool` to the channel tool's path.
demo_build() {
  local build="$1" demo="$2"
  cmake -S . -B "$build" -G Ninja >/dev/null
  ninja -C "$build" hv-channel standin-core standin-game hv-emblem-seed hv-login-page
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

# demo_publish BUILD KEY CHANNEL: writes the channel folder and signs it with the secret key file
# KEY. The machine's Java decides the minimum the channel asks for, so the demo runs on it; the
# channel's runtime is a small wrapper that hands over to the machine's java, for machines without
# a suitable Java.
demo_publish() {
  local build="$1" key="$2" channel="$3" java_bin java_major
  local tool="$build/tools/channel/hv-channel"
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
  "$tool" sign "$key" "$channel/manifest.json"
}

# demo_serve CHANNEL PORT_FILE LOG: serves the channel on loopback until this shell exits.
# Sets `channel_url`.
demo_serve() {
  local channel="$1" port_file="$2" log="$3"
  rm -f "$port_file"
  "${tool:?run demo_build first}" serve "$channel" --port-file "$port_file" --log "$log" &
  demo_server=$!
  trap 'kill "$demo_server" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.05; done
  [ -s "$port_file" ] || { echo "demo: the channel server did not start" >&2; return 1; }
  channel_url="http://127.0.0.1:$(cat "$port_file")/manifest.json"
  unset HV_JAVA HV_LAUNCHER_JAR HV_LAUNCHER_URL HV_UPDATE_MARKER HV_UPDATED_FROM
}

# demo_channel BUILD OUT: builds the demo (its keys in BUILD/demo), publishes its channel into
# OUT/channel and serves it until this shell exits. Sets `channel_url`.
demo_channel() {
  local build="$1" out="$2"
  mkdir -p "$build/demo" "$out"
  demo_build "$build" "$build/demo"
  demo_publish "$build" "$build/demo/keys/channel.key" "$out/channel"
  demo_serve "$out/channel" "$out/port" "$out/channel.log"
}

# bench_session COMMAND...: runs COMMAND under Xvfb and a session bus, without the bus's chatter.
# The server does not reset when its last client goes, so a probe that ends first cannot turn
# the window manager away.
bench_session() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" dbus-run-session -- "$@" \
    2> >(grep -v -e '^dbus-daemon' -e SpiRegistry >&2)
}

# demo_data ROOT BUILD DATA [--fresh]: the demo's data folder, kept from one start to the next
# (the settings, the kept sign-in, the clients, their copies and the emblem cache stay as the
# player left them); with --fresh it is emptied first. Its emblem cache gets the demo servers'
# pictures that it lacks. They live on a host that never resolves (the shell downloads emblems
# from public https addresses only), so their entries are built here from the committed pictures,
# as a download would have left them; the core's ready sheets of one server (DemoLooks.java:
# SHEETS) are put there in the form the core's emblem service gives them. An entry the folder
# already holds whole is left as it is.
demo_data() {
  local root="$1" build="$2" data="$3" fresh="${4:-}" picture
  local seed="$build/tests/hv-emblem-seed" pictures="$root/tests/fixtures/emblem/demo"
  case "$fresh" in
    "") ;;
    --fresh) rm -rf "$data" ;;
    *) echo "demo: unknown option $fresh" >&2; return 2 ;;
  esac
  mkdir -p "$data"
  for picture in vorn.png oszi.gif druma.jpg ember.png grove.webp; do
    "$seed" --data "$data" --url "https://cdn.halvoren.example/emblems/$picture" --file "$pictures/$picture" >/dev/null
  done
  "$seed" --data "$data" --url "https://cdn.halvoren.example/api/v1/emblems/elm/e1a20c7f/" --core-rev e1a20c7f \
    --file "$pictures/elm.png" >/dev/null
}

# demo_shell_env BUILD DEMO DATA: prints the environment the demo's shell runs with, one NAME=VALUE
# a line. The shell's desktop folders (its "halvoren:" handler entry, "mimeapps.list", icons,
# shortcuts, the webview's storage and caches) are the demo's own, in DEMO/desktop, so the demo
# leaves the user's desktop as it was; the stand-in core finds the stand-in game in the build tree
# (the channel carries only the core).
demo_shell_env() {
  local build="$1" demo="$2" data="$3" desk="$2/desktop"
  mkdir -p "$desk/data" "$desk/config" "$desk/state" "$desk/cache" "$desk/Desktop"
  printf '%s\n' "HV_DATA_DIR=$data" \
    "XDG_DATA_HOME=$desk/data" "XDG_CONFIG_HOME=$desk/config" "XDG_STATE_HOME=$desk/state" \
    "XDG_CACHE_HOME=$desk/cache" "XDG_DESKTOP_DIR=$desk/Desktop" \
    "HV_STANDIN_GAME_JAR=$build/tools/standin-core/standin-game.jar"
}

# demo_env_run ENV_FILE COMMAND...: runs the command with the NAME=VALUE lines of the file added
# to the environment.
demo_env_run() {
  local file="$1" name value
  shift
  (
    while IFS='=' read -r name value; do
      [ -n "$name" ] && export "$name=$value"
    done <"$file"
    exec "$@"
  )
}
