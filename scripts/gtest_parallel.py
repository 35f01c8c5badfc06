#!/usr/bin/env python3
"""Runs a GoogleTest executable's tests side by side and writes one JUnit XML for them all.

  gtest_parallel.py EXE OUT.xml [--jobs N] [--shards N] [--x11] [--timeout SECONDS]
                    [--times FILE [--times-seed FILE]] [--env NAME=VALUE ...] [-- GTEST_ARGS ...]

Two ways of splitting the work:
  --shards N   N processes, at most --jobs at a time, each running the share of the tests that
               GoogleTest's own sharding gives it (the unit tests: many short tests that need
               nothing of their own; more shards than jobs even out a few long tests).
  otherwise    one process for every test, at most --jobs at a time. With --x11 each of them gets
               a display of its own (an Xvfb with an authority file, as xvfb-run gives), a session
               bus of its own (dbus-run-session) and a runtime folder of its own, as a test started
               alone by the README's command does.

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
        self.folder = None  # where a test's display keeps its authority file


class Displays:
    """Hands out X display numbers, each once in a run, so that no two tests can race for one.
    A number whose lock or socket is there (another program's server, or one left by a crash) is
    passed over."""

    def __init__(self, first=110):
        self.next, self.lock = first, threading.Lock()

    def take(self):
        with self.lock:
            while (os.path.exists(f"/tmp/.X{self.next}-lock")
                   or os.path.exists(f"/tmp/.X11-unix/X{self.next}")):
                self.next += 1
            self.next += 1
            return self.next - 1


def start_display(displays, folder):
    """Starts an Xvfb on a display of its own with a fresh cookie; (process, DISPLAY, XAUTHORITY)."""
    auth = os.path.join(folder, "Xauthority")
    open(auth, "w").close()
    cookie = os.urandom(16).hex()
    for _ in range(20):
        n = displays.take()
        subprocess.run(["xauth", "-f", auth, "add", f":{n}", ".", cookie], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The server writes its display number to the pipe once it takes connections, and ends at
        # once when the number is in use after all. It does not reset when its last client goes: a
        # probe that ends before a window manager has connected would otherwise make the server
        # turn the manager's connection away while it resets.
        ready_r, ready_w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
                                 "-auth", auth, "-displayfd", str(ready_w)],
                                pass_fds=(ready_w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(ready_w)
        with os.fdopen(ready_r) as ready:
            said = ready.readline().strip()
        if said == str(n):
            return xvfb, f":{n}", auth
        stop(xvfb)
    raise RuntimeError("no display could be started")


def stop(proc, grace=5):
    """Asks a process to end and waits for it, so that a server removes its lock and socket."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def execute(run, timeout, display=None):
    start = time.monotonic()
    env, xvfb = dict(run.env), None
    try:
        if display:
            xvfb, env["DISPLAY"], env["XAUTHORITY"] = start_display(*display)
    except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
        run.rc, run.output, run.seconds = None, f"no display: {e}", time.monotonic() - start
        return run
    with tempfile.TemporaryFile() as log:
        proc = subprocess.Popen(run.cmd, env=env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            run.rc = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            run.timed_out = True
            run.rc = None
        # Whatever the test left in its process group (a game, a core, a window manager) ends
        # with it, so that it cannot hold a display or a port for the next one.
        for sig, pause in ((signal.SIGTERM, 1.0), (signal.SIGKILL, 0)):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                break
            time.sleep(pause)
        proc.wait()
        if xvfb:
            stop(xvfb)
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
    if run.timed_out:
        why = "timed out"
    elif run.rc is None:
        why = run.output
    else:
        why = f"ended with {run.rc} before writing its results"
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
    argv = sys.argv[1:]
    cut = argv.index("--") if "--" in argv else len(argv)
    args = ap.parse_args(argv[:cut])
    args.gtest_args = argv[cut + 1:]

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
        # A filter given to the run chose the tests above; each process runs its one test.
        extra = [a for a in args.gtest_args if not a.startswith("--gtest_filter")]
        for i, t in enumerate(tests):
            xml = os.path.join(work, f"test-{i}.xml")
            env = dict(base_env)
            cmd = [args.exe, f"--gtest_filter={t}", "--gtest_brief=1", f"--gtest_output=xml:{xml}", *extra]
            run = Run(t, [t], cmd, env, xml)
            if args.x11:
                run.folder = os.path.join(work, f"x-{i}")
                runtime = os.path.join(run.folder, "runtime")
                os.makedirs(runtime, 0o700)
                env["XDG_RUNTIME_DIR"] = runtime
                run.cmd = ["dbus-run-session", "--", *cmd]
            runs.append(run)

    lock = threading.Lock()
    rows = []
    done = failed_tests = 0

    displays = Displays()

    def one(run):
        execute(run, args.timeout, (displays, run.folder) if args.x11 else None)
        got = results_of(run)
        with lock:
            nonlocal done, failed_tests
            done += 1
            rows.extend(got)
            bad = [r for r in got if r[2] is not None]
            failed_tests += len(bad)
            status = "FAILED" if bad else "ok"
            if bad or not args.shards:
                print(f"[{done}/{len(runs)}] {status} {run.label} ({run.seconds:.1f} s)", flush=True)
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
