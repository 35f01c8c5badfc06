#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each one for a bounded time from its committed seeds. A crash, a sanitizer report, a
# leak, a slow input or a failed check fails that target.
#
#   scripts/fuzz.sh [SECONDS [RESULTS.xml]]
#
# SECONDS is each target's run time (default 5). RESULTS.xml, when given, gets one JUnit test
# case per target for scripts/test_summary.py. New inputs the runs find go to build-fuzz/work
# (not into the committed seeds); crashing inputs go to build-fuzz/findings. HV_FUZZ_SEED sets
# the random seed (default 1, so that a run is repeatable); HV_FUZZ_ONLY builds and runs one target.
# HV_FUZZ_JOBS (default: the number of cores) is how many jobs the build runs and how many targets
# run side by side, each still for SECONDS. HV_FUZZ_BUILD_ONLY=1 builds them and runs none.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-5}"
xml="${2:-}"
seed="${HV_FUZZ_SEED:-1}"
build="$root/build-fuzz"
jobs="${HV_FUZZ_JOBS:-$(nproc)}"

write_xml() {  # name:status:seconds ...
  [ -n "$xml" ] || return 0
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<testsuites><testsuite name="fuzz">'
    for row in "$@"; do
      IFS=: read -r name status took <<<"$row"
      if [ "$status" = ok ]; then
        echo "<testcase classname=\"fuzz\" name=\"$name\" time=\"$took\"/>"
      else
        echo "<testcase classname=\"fuzz\" name=\"$name\" time=\"$took\"><failure message=\"$status\"/></testcase>"
      fi
    done
    echo '</testsuite></testsuites>'
  } >"$xml"
}

if ! CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -G Ninja -DHV_FUZZ=ON -DHV_WEB_BUILD=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || ! ninja -C "$build" -j "$jobs" ${HV_FUZZ_ONLY:+"hv-fuzz-$HV_FUZZ_ONLY"} >/dev/null; then
  echo "fuzz build failed"
  write_xml "build:failed:0"
  exit 1
fi

[ -n "${HV_FUZZ_BUILD_ONLY:-}" ] && exit 0

mkdir -p "$build/work" "$build/findings"
status="$(mktemp -d)"
trap 'rm -rf "$status"' EXIT

# Runs one target and leaves its row (name:status:seconds) and its report in $status.
run_target() {
  local exe="$1" name="${1##*/hv-fuzz-}"
  local seeds="tests/fuzz/corpus/$name" work="$build/work/$name" log="$build/findings/$name.log"
  mkdir -p "$work"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -seed="$seed" -print_final_stats=1
              -artifact_prefix="$build/findings/$name-")
  [ -f "tests/fuzz/$name.dict" ] && args+=(-dict="tests/fuzz/$name.dict")
  if [ ! -d "$seeds" ]; then
    echo "fuzz $name: no seeds in $seeds" >"$status/$name.out"
    echo "$name:no seeds:0" >"$status/$name.row"
    return
  fi
  local start=$EPOCHREALTIME rc took runs
  "$exe" "${args[@]}" "$work" "$seeds" >"$log" 2>&1
  rc=$?
  took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  if [ $rc -eq 0 ]; then
    echo "fuzz $name: ok, ${runs:-?} inputs in ${took}s" >"$status/$name.out"
    echo "$name:ok:$took" >"$status/$name.row"
  else
    { echo "fuzz $name: FAILED (exit $rc), see $log"
      grep -m 20 -E 'ERROR|SUMMARY|check failed|Test unit written|runtime error' "$log"; } >"$status/$name.out"
    echo "$name:finding (exit $rc):$took" >"$status/$name.row"
  fi
}

for exe in "$build"/tests/fuzz/hv-fuzz-*; do
  name="${exe##*/hv-fuzz-}"
  [ -n "${HV_FUZZ_ONLY:-}" ] && [ "$name" != "$HV_FUZZ_ONLY" ] && continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_target "$exe" &
done
wait

rows=()
failed=0
for row in "$status"/*.row; do
  [ -e "$row" ] || continue
  cat "${row%.row}.out"
  rows+=("$(cat "$row")")
  [[ "$(cat "$row")" == *:ok:* ]] || failed=1
done
write_xml "${rows[@]}"
exit $failed
