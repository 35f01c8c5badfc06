#!/usr/bin/env bash
# Builds the shell and starts it with a data folder of its own under build/demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build halvoren
export HV_DATA_DIR="${HV_DATA_DIR:-$root/build/demo/data}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: starting under xvfb-run"
  exec xvfb-run -a dbus-run-session -- build/halvoren "$@"
fi
exec build/halvoren "$@"
