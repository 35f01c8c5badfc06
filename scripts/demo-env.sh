#!/usr/bin/env bash
# Runs a command in the environment of the demo's shell (build/demo/shell.env, written by
# scripts/run.sh): its data folder, its own desktop folders and its channel. For a second start
# beside the running demo:
#   scripts/demo-env.sh build/halvoren            a second shell on the demo's data folder
#   scripts/demo-env.sh gio open halvoren://home  a link opened as the desktop opens it, through
#                                                  the demo's own "halvoren:" handler entry
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
env_file="$root/build/demo/shell.env"
[ $# -gt 0 ] || { echo "usage: scripts/demo-env.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
[ -s "$env_file" ] || { echo "demo: $env_file is missing: start scripts/run.sh first" >&2; exit 1; }
source "$root/scripts/demo-channel.sh"
demo_env_run "$env_file" "$@"
