#!/usr/bin/env bash
# Opens a "halvoren:" link in the running demo as a click in a browser would: the desktop's opener
# (gio) finds the demo's own handler entry, whose start hands the link to the running shell.
#   scripts/demo-link.sh halvoren://play/3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01
# Without gio the shell is started with the link directly, which hands it over the same way.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -eq 1 ] || { echo "usage: scripts/demo-link.sh LINK" >&2; exit 2; }
if command -v gio >/dev/null; then
  exec "$root/scripts/demo-env.sh" gio open "$1"
fi
exec "$root/scripts/demo-env.sh" "$root/build/halvoren" "$1"
