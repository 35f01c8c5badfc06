#!/usr/bin/env bash
# Builds everything and runs every test suite; the last line is "N passed, N failed".
# Each suite runs its tests side by side (HV_TEST_JOBS at a time, default the number of cores) and
# prints its time.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh

results="$root/build/test-results"
logs="$root/build/test-logs"
jobs="${HV_TEST_JOBS:-$(nproc)}"
fail_setup() { echo "$1"; echo "0 passed, 1 failed"; exit 1; }
took() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f s", b - a }'; }

# The three trees build at once: the plain one (with the page), the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets. The plain tree comes
# first; the other two build at the lowest priority and go on while the plain tree's tests run,
# taking the processor time those tests leave (they mostly wait on windows and timers). Each
# build's output goes to its log, shown when it fails.
start=$EPOCHREALTIME
cmake -S . -B build -G Ninja >/dev/null || fail_setup "configure failed"
cmake -S . -B build-asan -G Ninja -DHV_SANITIZE=ON -DHV_WEB_BUILD=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null \
  || fail_setup "sanitizer configure failed"
mkdir -p "$logs"
ninja -C build -j "$jobs" >"$logs/build.log" 2>&1 & plain=$!
nice -n 19 ninja -C build-asan -j "$jobs" hv_unit_tests >"$logs/build-asan.log" 2>&1 & asan=$!
HV_FUZZ_BUILD_ONLY=1 HV_FUZZ_JOBS="$jobs" nice -n 19 ./scripts/fuzz.sh >"$logs/build-fuzz.log" 2>&1 & fuzz=$!
wait $plain || { tail -n 60 "$logs/build.log"; kill $asan $fuzz 2>/dev/null; fail_setup "build failed"; }
echo "-- plain build: $(took "$start")"

rm -rf "$results" && mkdir -p "$results"
suite() {  # NAME COMMAND...: runs one suite and prints its time
  local name="$1" at=$EPOCHREALTIME
  shift
  echo "== $name"
  "$@"
  echo "-- $name: $(took "$at")"
}
parallel=(python3 "$root/scripts/gtest_parallel.py")

suite "unit tests" "${parallel[@]}" build/tests/hv_unit_tests "$results/unit.xml" --jobs "$jobs" --shards $((jobs * 3))
if [ -x build/tests/hv_asset_tests ]; then
  suite "built-in pictures" build/tests/hv_asset_tests --gtest_brief=1 --gtest_output="xml:$results/assets.xml"
fi
# Every binary test in a display, session bus and runtime folder of its own, several at once; the
# longest known ones start first.
suite "binary tests (Xvfb, session bus)" "${parallel[@]}" build/tests/hv_bin_tests "$results/bin.xml" \
  --x11 --jobs "$jobs" --times build/bin-test-times.json --times-seed tests/bin/test-times.json

# A run that fails without a failed test in its results (a file that did not load, a broken
# set-up) counts as one failure of its own.
page_suite() {
  HV_TEST_RESULTS="$results" npm --prefix web run --silent "$1" && return
  grep -qE '"(numFailedTests|unexpected)": *[1-9]' "$results/$2" 2>/dev/null \
    || echo '{"numPassedTests": 0, "numFailedTests": 1}' >"$results/${1#test:}-run.json"
}
suite "page tests (vitest)" page_suite test:unit vitest.json
suite "page tests (the built page in Chromium)" page_suite test:screens playwright.json

# The sanitizer tree; without it the summary counts its results as missing, a failure.
at=$EPOCHREALTIME
if wait $asan; then
  echo "-- sanitizer build, after the plain tree's tests: $(took "$at")"
  suite "unit tests (sanitizers)" "${parallel[@]}" build-asan/tests/hv_unit_tests "$results/unit-asan.xml" --jobs "$jobs" \
    --shards $((jobs * 3)) --env ASAN_OPTIONS=detect_leaks=1 --env UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
else
  tail -n 60 "$logs/build-asan.log"
  echo "sanitizer build failed"
fi

# A failed fuzz build is reported by the fuzz run as one failed result.
at=$EPOCHREALTIME
wait $fuzz
echo "-- fuzz build, after the plain tree's tests: $(took "$at")"
suite "fuzz targets (libFuzzer, from the committed seeds)" \
  env HV_FUZZ_JOBS="$jobs" ./scripts/fuzz.sh "${HV_FUZZ_SECONDS:-5}" "$results/fuzz.xml"

echo "-- all: $(took "$start")"
python3 scripts/test_summary.py "$results"
