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
# The build runs three jobs at a time: the machine is shared.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-5}"
xml="${2:-}"
seed="${HV_FUZZ_SEED:-1}"
build="$root/build-fuzz"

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
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || ! ninja -C "$build" -j 3 ${HV_FUZZ_ONLY:+"hv-fuzz-$HV_FUZZ_ONLY"} >/dev/null; then
  echo "fuzz build failed"
  write_xml "build:failed:0"
  exit 1
fi

rows=()
failed=0
mkdir -p "$build/work" "$build/findings"
for exe in "$build"/tests/fuzz/hv-fuzz-*; do
  name="${exe##*/hv-fuzz-}"
  [ -n "${HV_FUZZ_ONLY:-}" ] && [ "$name" != "$HV_FUZZ_ONLY" ] && continue
  seeds="tests/fuzz/corpus/$name"
  work="$build/work/$name"
  mkdir -p "$work"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -seed="$seed" -print_final_stats=1
        -artifact_prefix="$build/findings/$name-")
  [ -f "tests/fuzz/$name.dict" ] && args+=(-dict="tests/fuzz/$name.dict")
  [ -d "$seeds" ] || { echo "fuzz $name: no seeds in $seeds"; rows+=("$name:no seeds:0"); failed=1; continue; }
  log="$build/findings/$name.log"
  start=$EPOCHREALTIME
  "$exe" "${args[@]}" "$work" "$seeds" >"$log" 2>&1
  rc=$?
  took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  if [ $rc -eq 0 ]; then
    echo "fuzz $name: ok, ${runs:-?} inputs in ${took}s"
    rows+=("$name:ok:$took")
  else
    echo "fuzz $name: FAILED (exit $rc), see $log"
    grep -m 20 -E 'ERROR|SUMMARY|check failed|Test unit written|runtime error' "$log"
    rows+=("$name:finding (exit $rc):$took")
    failed=1
  fi
done
write_xml "${rows[@]}"
exit $failed
