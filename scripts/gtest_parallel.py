#!/usr/bin/env python3
"""Runs a GoogleTest executable's tests side by side and writes one JUnit XML for them all.

  gtest_parallel.py EXE OUT.xml [--jobs N] [--shards N] [--x11] [--timeout SECONDS]
                    [--times FILE [--times-seed FILE]] [--env NAME=VALUE ...] [-- GTEST_ARGS ...]

Two ways of splitting the work:
  --shards N   N processes, at most --jobs at a time, each running the share of the tests that
               GoogleTest's own sharding gives it (the unit tests: many short tests that need
               nothing of their own; more shards than jobs even out a few long tests).
  otherwise    one process for every test, at most --jobs at a time. With --x11 each of them gets
               a display of its own (xvfb-run -a), a session bus of its own (dbus-run-session) and
               a runtime folder of its own, as a test started alone by the README's command does.

Tests are started longest first when --times names a file of earlier run times (written again at
the end), so that a long test does not start last; --times-seed is read when that file is not
there yet (a fresh clone). A process that ends without writing its
results (a crash, a time-out) counts as a failure of each test it was to run. The output of a
failed process is printed; a passing one prints one line.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET
from concurrent.futures import ThreadPoolExecutor
from xml.sax.saxutils import escape, quoteattr

# Lines that the session bus and the accessibility registry print while they start and stop,
# which say nothing about a test.
NOISE = ("dbus-daemon", "SpiRegistry")


def list_tests(exe, gtest_args):
    out = subprocess.run([exe, "--gtest_list_tests", *gtest_args], check=True, capture_output=True,
                         text=True).stdout
    tests, suite = [], None
    for line in out.splitlines():
        if not line.strip():
            continue
        name = line.split("#", 1)[0].rstrip()
        if not line.startswith(" "):
            suite = name.strip()
        elif not name.strip().startswith("DISABLED_") and not suite.startswith("DISABLED_"):
            tests.append(suite + name.strip())
    return tests


class Run:
    """One process of the run: the tests it covers and what came of it."""

    def __init__(self, label, tests, cmd, env, xml):
        self.label, self.tests, self.cmd, self.env, self.xml = label, tests, cmd, env, xml
        self.seconds, self.rc, self.output, self.timed_out = 0.0, None, "", False


def execute(run, timeout):
    start = time.monotonic()
    with tempfile.TemporaryFile() as log:
        proc = subprocess.Popen(run.cmd, env=run.env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            run.rc = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            run.timed_out = True
            run.rc = None
        # Whatever the test left in its process group (a game, a core, a window manager) ends
        # with it, so that it cannot hold a display or a port for the next one.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        log.seek(0)
        text = log.read().decode("utf-8", "replace")
    run.output = "\n".join(l for l in text.splitlines() if not any(n in l for n in NOISE))
    run.seconds = time.monotonic() - start
    return run


def results_of(run):
    """(name, seconds, failure text or None) for every test the run was to cover."""
    found = {}
    if os.path.exists(run.xml):
        try:
            for case in ET.parse(run.xml).getroot().iter("testcase"):
                name = f"{case.get('classname')}.{case.get('name')}"
                if case.get("result") == "skipped" or case.find("skipped") is not None:
                    found[name] = None
                    continue
                failures = [f.get("message", "") for f in case.iter("failure")]
                found[name] = (float(case.get("time") or 0), "\n".join(failures) if failures else None)
        except ET.ParseError:
            pass
    why = "timed out" if run.timed_out else f"ended with {run.rc} before writing its results"
    rows = []
    for t in run.tests:
        if t in found:
            if found[t] is not None:
                rows.append((t, *found[t]))
        else:
            rows.append((t, run.seconds if len(run.tests) == 1 else 0.0, why))
    # A process that failed while every test passed (a sanitizer's report at exit) fails too.
    if run.rc not in (0, None) and rows and all(r[2] is None for r in rows):
        rows.append((f"{run.label}.exit", run.seconds, f"exited with {run.rc}"))
    return rows


def write_xml(path, rows):
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites>\n<testsuite name="all">\n')
        for name, seconds, failure in rows:
            suite, _, test = name.partition(".")
            f.write(f"<testcase classname={quoteattr(suite)} name={quoteattr(test)} time=\"{seconds:.3f}\"")
            if failure is None:
                f.write("/>\n")
            else:
                f.write(f"><failure message={quoteattr(failure[:2000])}>{escape(failure)}</failure></testcase>\n")
        f.write("</testsuite>\n</testsuites>\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("exe")
    ap.add_argument("out")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--shards", type=int, default=0)
    ap.add_argument("--x11", action="store_true")
    ap.add_argument("--timeout", type=float, default=1200)
    ap.add_argument("--times")
    ap.add_argument("--times-seed")
    ap.add_argument("--env", action="append", default=[])
    ap.add_argument("gtest_args", nargs="*")
    args = ap.parse_args()

    base_env = dict(os.environ)
    for pair in args.env:
        k, _, v = pair.partition("=")
        base_env[k] = v
    work = tempfile.mkdtemp(prefix="gtest-parallel-")
    runs = []
    tests = list_tests(args.exe, args.gtest_args)
    if args.shards:
        n = max(1, min(args.shards, len(tests)))
        # GoogleTest gives test number k to shard k % n, in the listed order.
        for i in range(n):
            env = dict(base_env, GTEST_TOTAL_SHARDS=str(n), GTEST_SHARD_INDEX=str(i))
            xml = os.path.join(work, f"shard-{i}.xml")
            cmd = [args.exe, "--gtest_brief=1", f"--gtest_output=xml:{xml}", *args.gtest_args]
            runs.append(Run(f"shard{i}", tests[i::n], cmd, env, xml))
    else:
        earlier = {}
        for source in (args.times, args.times_seed):
            if source and os.path.exists(source):
                try:
                    with open(source) as f:
                        earlier = json.load(f)
                    break
                except (OSError, ValueError):
                    earlier = {}
        # Unknown tests first (they may be long), then the longest known.
        tests.sort(key=lambda t: -earlier.get(t, 1e9))
        for i, t in enumerate(tests):
            xml = os.path.join(work, f"test-{i}.xml")
            env = dict(base_env)
            cmd = [args.exe, f"--gtest_filter={t}", "--gtest_brief=1", f"--gtest_output=xml:{xml}", *args.gtest_args]
            if args.x11:
                runtime = os.path.join(work, f"runtime-{i}")
                os.mkdir(runtime, 0o700)
                env["XDG_RUNTIME_DIR"] = runtime
                cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "dbus-run-session", "--", *cmd]
            runs.append(Run(t, [t], cmd, env, xml))

    lock = threading.Lock()
    done = [0]
    rows = []
    failed_tests = 0

    def one(run):
        execute(run, args.timeout)
        got = results_of(run)
        with lock:
            nonlocal failed_tests
            done[0] += 1
            rows.extend(got)
            bad = [r for r in got if r[2] is not None]
            failed_tests += len(bad)
            status = "FAILED" if bad else "ok"
            if bad or not args.shards:
                print(f"[{done[0]}/{len(runs)}] {status} {run.label} ({run.seconds:.1f} s)", flush=True)
            if bad:
                print(run.output.rstrip(), flush=True)
                for name, _, why in bad:
                    print(f"  FAILED {name}: {why.splitlines()[0] if why else ''}", flush=True)

    start = time.monotonic()
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        list(pool.map(one, runs))
    write_xml(args.out, rows)
    if args.times and not args.shards:
        try:
            with open(args.times, "w") as f:
                json.dump({r.label: round(r.seconds, 1) for r in runs}, f, indent=0, sort_keys=True)
        except OSError:
            pass
    slowest = sorted(runs, key=lambda r: -r.seconds)[:5]
    print(f"{len(rows) - failed_tests} passed, {failed_tests} failed in {time.monotonic() - start:.0f} s; slowest: "
          + ", ".join(f"{r.label} {r.seconds:.0f} s" for r in slowest), flush=True)
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failed_tests else 0


if __name__ == "__main__":
    sys.exit(main())
