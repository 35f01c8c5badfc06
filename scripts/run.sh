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
source scripts/demo-channel.sh

build="$root/build"
demo="$build/demo"
mkdir -p "$demo"
demo_build "$build" "$demo"
demo_publish "$build" "$demo" "$demo/channel"
demo_serve "$demo/channel" "$demo/port" "$demo/channel.log"

# The stand-in sign-in site for the web sign-in step; the demo core sends the window there.
ninja -C "$build" hv-login-page >/dev/null
rm -f "$demo/login-port"
"$build/tests/hv-login-page" --port-file "$demo/login-port" --redirect "https://halvoren.example/login/done" &
login_server=$!
trap 'kill "$demo_server" "$login_server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/login-port" ] && break; sleep 0.05; done
[ -s "$demo/login-port" ] || { echo "demo: the sign-in site did not start" >&2; exit 1; }
export HV_STANDIN_WEB_LOGIN="http://127.0.0.1:$(tr -d '[:space:]' <"$demo/login-port")/login"
# The address the site sends the player back to; the sign-in window catches it before it loads.
export HV_STANDIN_WEB_REDIRECT="https://halvoren.example/login/done"

rm -rf "$demo/data"
export HV_DATA_DIR="$demo/data"
# The demo servers' emblem pictures live on a host that never resolves (the shell downloads
# emblems from public https addresses only), so their cache entries are built here from the
# committed pictures, as a download would have left them.
ninja -C "$build" hv-emblem-seed >/dev/null
for picture in vorn.png oszi.gif druma.jpg ember.png grove.webp; do
  "$build/tests/hv-emblem-seed" --data "$HV_DATA_DIR" --url "https://cdn.halvoren.example/emblems/$picture" \
    --file "$root/tests/fixtures/emblem/demo/$picture" >/dev/null
done
export HV_CHANNEL_URL="$channel_url"
echo "channel: $HV_CHANNEL_URL"
echo "data folder: $HV_DATA_DIR (shell log: $HV_DATA_DIR/logs/shell.log)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under xvfb-run"
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$build/halvoren" "$@"
else
  "$build/halvoren" "$@"
fi
