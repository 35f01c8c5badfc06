#!/usr/bin/env bash
# The demo: builds everything, publishes a local signed channel that offers the stand-in core as
# "Launcher.jar", serves it on loopback, and starts the shell pointed at it with a data folder of
# its own, so the real boot, the core link and the page come up together.
#   scripts/run.sh            start the demo (under xvfb-run when there is no display); a second
#                             start finds the player, the settings and the clients as they were
#   scripts/run.sh --fresh    start from nothing: an empty data folder and desktop folders
# Other arguments go to the shell. Everything lives in build/demo: the demo key pair (made once,
# never committed), the channel folder, the servers' logs, the data folder (kept between starts),
# the shell's own desktop folders (desktop/, the webview's storage among them, kept too) and the
# shell's environment (shell.env, which scripts/demo-env.sh and scripts/demo-link.sh use to reach
# the running demo).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
fresh=""
shell_args=()
for arg in "$@"; do
  if [ "$arg" = "--fresh" ]; then fresh="--fresh"; else shell_args+=("$arg"); fi
done
./scripts/install-deps.sh
source scripts/demo-channel.sh

build="$root/build"
demo="$build/demo"
demo_channel "$build" "$demo"

# The stand-in sign-in site for the web sign-in step; the demo core sends the window there.
redirect="https://halvoren.example/login/done"
rm -f "$demo/login-port"
"$build/tests/hv-login-page" --port-file "$demo/login-port" --redirect "$redirect" &
login_server=$!
trap 'kill "$demo_server" "$login_server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/login-port" ] && break; sleep 0.05; done
[ -s "$demo/login-port" ] || { echo "demo: the sign-in site did not start" >&2; exit 1; }

if [ -n "$fresh" ]; then rm -rf "$demo/desktop"; fi
demo_data "$root" "$build" "$demo/data" ${fresh:+"$fresh"}
{
  demo_shell_env "$build" "$demo" "$demo/data"
  echo "HV_CHANNEL_URL=$channel_url"
  echo "HV_STANDIN_WEB_LOGIN=http://127.0.0.1:$(tr -d '[:space:]' <"$demo/login-port")/login"
  # The address the site sends the player back to; the sign-in window catches it before it loads.
  echo "HV_STANDIN_WEB_REDIRECT=$redirect"
} >"$demo/shell.env"
echo "channel: $channel_url"
echo "data folder: $demo/data (shell log: $demo/data/logs/shell.log)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under xvfb-run"
  demo_env_run "$demo/shell.env" xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$build/halvoren" ${shell_args[@]+"${shell_args[@]}"}
else
  demo_env_run "$demo/shell.env" "$build/halvoren" ${shell_args[@]+"${shell_args[@]}"}
fi
