#!/usr/bin/env bash
# Builds everything and runs every test suite; the last line is "N passed, N failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/install-deps.sh

results="$root/build/test-results"
jobs="$(nproc)"
fail_setup() { echo "$1"; echo "0 passed, 1 failed"; exit 1; }

cmake -S . -B build -G Ninja >/dev/null || fail_setup "configure failed"
ninja -C build -j "$jobs" || fail_setup "build failed"
# The C++ unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -G Ninja -DHV_SANITIZE=ON -DHV_WEB_BUILD=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null \
  || fail_setup "sanitizer configure failed"
ninja -C build-asan -j "$jobs" hv_unit_tests || fail_setup "sanitizer build failed"

rm -rf "$results" && mkdir -p "$results"
echo "== unit tests"
build/tests/hv_unit_tests --gtest_brief=1 --gtest_output="xml:$results/unit.xml"
if [ -x build/tests/hv_asset_tests ]; then
  echo "== built-in pictures"
  build/tests/hv_asset_tests --gtest_brief=1 --gtest_output="xml:$results/assets.xml"
fi
echo "== unit tests (sanitizers)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  build-asan/tests/hv_unit_tests --gtest_brief=1 --gtest_output="xml:$results/unit-asan.xml"
echo "== binary tests (Xvfb, session bus)"
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  build/tests/hv_bin_tests --gtest_brief=1 --gtest_output="xml:$results/bin.xml" 2> >(grep -v -e '^dbus-daemon' -e SpiRegistry >&2)

echo "== page tests (vitest; the built page in Chromium)"
# A run that fails without a failed test in its results (a file that did not load, a broken
# set-up) counts as one failure of its own.
page_suite() {
  HV_TEST_RESULTS="$results" npm --prefix web run --silent "$1" && return
  grep -qE '"(numFailedTests|unexpected)": *[1-9]' "$results/$2" 2>/dev/null \
    || echo '{"numPassedTests": 0, "numFailedTests": 1}' >"$results/${1#test:}-run.json"
}
page_suite test:unit vitest.json
page_suite test:screens playwright.json

echo "== fuzz targets (libFuzzer, from the committed seeds)"
./scripts/fuzz.sh "${HV_FUZZ_SECONDS:-5}" "$results/fuzz.xml"

python3 scripts/test_summary.py "$results"
