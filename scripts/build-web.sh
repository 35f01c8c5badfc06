#!/usr/bin/env bash
# Builds the page into web/dist: installs the locked packages when node_modules is missing or older
# than package-lock.json, then runs the Vite build. Quiet on success; on failure prints the output.
set -euo pipefail
web="$(cd "$(dirname "$0")/../web" && pwd)"
cd "$web"

# Two build trees may build the page at once; they take turns.
exec 9<"$web"
flock 9

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
run() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-web: '$*' failed" >&2
    exit 1
  fi
}

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  run npm ci --no-audit --no-fund --loglevel=error
fi
run npm run build
