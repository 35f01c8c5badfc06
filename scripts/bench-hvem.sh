#!/usr/bin/env bash
# A cache hit's latency through the "hvem" scheme: the emblem test shell's page loads one cached
# sheet 200 times and logs the median; this prints that line. Argument: the build folder.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
if ! ninja -C "$build" halvoren-emblem-test >/dev/null; then
  echo "hvem cache hit: the test shell did not build"
  exit 0
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data/emblems/0123456789abcdef"
cp "$root/tests/fixtures/emblem/demo/vorn.png" "$tmp/data/emblems/0123456789abcdef/em48.png"
log="$tmp/data/logs/shell.log"
HV_DATA_DIR="$tmp/data" XDG_STATE_HOME="$tmp/state" XDG_CACHE_HOME="$tmp/cache" XDG_DATA_HOME="$tmp/xdg" \
  XDG_CONFIG_HOME="$tmp/config" HV_UPDATE_MARKER=$'\x01' HV_UPDATED_FROM=$'\x01' \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$build/tests/halvoren-emblem-test" \
  >"$tmp/out.log" 2>&1 &
shell=$!
line=""
for _ in $(seq 600); do
  line="$(grep -ho 'emblem hit .*\|emblem timing failed' "$log" 2>/dev/null | head -1)"
  [ -n "$line" ] && break
  sleep 0.1
done
kill "$shell" 2>/dev/null
wait "$shell" 2>/dev/null
if [ -n "$line" ]; then echo "hvem cache hit (48 px sheet): ${line#emblem hit }"
else echo "hvem cache hit: no figure (the page did not report within a minute)"; fi
exit 0
