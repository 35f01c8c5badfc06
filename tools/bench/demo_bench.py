#!/usr/bin/env python3
"""The demo's start, from exec to the page's signed-out screen, split into its parts.

Starts the shell (built with the demo's channel key) several times against the demo channel,
each time with a fresh HV_DATA_DIR and fresh XDG state and cache folders, as scripts/run.sh starts
it. The shell log's time stamps are whole seconds, so the driver watches the log from outside: it
reads it every 10 ms and notes when each line first appeared (monotonic clock, exec = 0). From
those moments:

  shell start   exec to the shell's "shell <version> started"
  page load     from there to the page's first "[ui] boot shows: ..." (the window, the web
                process, the page's script, the saved settings, backend_start asked)
  boot steps    from there to "core connected: ..." (channel check, Java search, the jar from
                the channel, the core's start and its hello)
  page after    from there to "[ui] screen login" (the page's connection steps with the core)
  total         exec to "[ui] screen login"

The page's share of the start is page load + page after. One warm-up run (not counted) comes
first. It prints a table of medians and ranges; it is a benchmark and never fails on the figures.

Needs a display and a session bus; scripts/bench-demo.sh runs it under xvfb-run and
dbus-run-session with the channel served.
"""

from __future__ import annotations

import argparse
import ctypes
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from run_session import end_run

PR_SET_CHILD_SUBREAPER = 36
POLL = 0.010

MARKS = [
    ("started", re.compile(r"^\d+ shell \S+ started$")),
    ("boot", re.compile(r"^\d+ \[ui\] boot shows: ")),
    ("connected", re.compile(r"^\d+ core connected: ")),
    ("login", re.compile(r"^\d+ \[ui\] screen login$")),
]
PARTS = [
    ("shell start", None, "started"),
    ("page load", "started", "boot"),
    ("boot steps", "boot", "connected"),
    ("page after", "connected", "login"),
    ("total", None, "login"),
]


def run_once(shell: str, channel_url: str, timeout: float, keep: str | None) -> dict[str, float] | None:
    top = tempfile.mkdtemp(prefix="hv-demo-bench-")
    data = os.path.join(top, "data")
    log = os.path.join(data, "logs", "shell.log")
    env = dict(os.environ)
    for name in ("HV_JAVA", "HV_LAUNCHER_JAR", "HV_LAUNCHER_URL", "HV_UPDATE_MARKER", "HV_UPDATED_FROM"):
        env.pop(name, None)
    env.update(
        HV_DATA_DIR=data,
        HV_CHANNEL_URL=channel_url,
        XDG_STATE_HOME=os.path.join(top, "state"),
        XDG_CACHE_HOME=os.path.join(top, "cache"),
    )
    seen: dict[str, float] = {}
    lines: list[str] = []
    pending = b""
    offset = 0
    t0 = time.monotonic()
    proc = subprocess.Popen(
        [shell], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True
    )
    try:
        deadline = t0 + timeout
        while "login" not in seen and time.monotonic() < deadline:
            time.sleep(POLL)
            try:
                with open(log, "rb") as f:
                    f.seek(offset)
                    chunk = f.read()
            except FileNotFoundError:
                chunk = b""
            now = time.monotonic() - t0
            if chunk:
                offset += len(chunk)
                pending += chunk
                *complete, pending = pending.split(b"\n")
                for raw in complete:
                    line = raw.decode(errors="replace")
                    lines.append(f"{now:8.3f}  {line}")
                    for name, pattern in MARKS:
                        if name not in seen and pattern.search(line):
                            # The page's boot texts count only once the shell has started.
                            if name != "started" and "started" not in seen:
                                continue
                            seen[name] = now
            if proc.poll() is not None:
                break
    finally:
        end_run(proc, "demo_bench")
        if keep:
            os.makedirs(keep, exist_ok=True)
            with open(os.path.join(keep, f"run-{os.getpid()}-{int(t0 * 1000)}.log"), "w") as f:
                f.write("\n".join(lines) + "\n")
        shutil.rmtree(top, ignore_errors=True)
    if any(name not in seen for name, _ in MARKS):
        missing = [name for name, _ in MARKS if name not in seen]
        print(f"demo_bench: run did not reach {', '.join(missing)}; its log:", file=sys.stderr)
        print("\n".join(lines[-40:]), file=sys.stderr)
        return None
    return seen


def parts_of(seen: dict[str, float]) -> list[float]:
    return [(seen[end] - (seen[start] if start else 0.0)) * 1000 for _, start, end in PARTS]


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--shell", required=True, help="the shell built with the demo's channel key")
    ap.add_argument("--channel-url", required=True, help="the served demo channel's manifest address")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--warmup", type=int, default=1, help="runs before the counted ones (default 1)")
    ap.add_argument("--timeout", type=float, default=120.0, help="seconds one run may take")
    ap.add_argument("--keep-logs", metavar="DIR", help="keep every run's log with its first-seen times")
    args = ap.parse_args()
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        print("demo_bench: needs a display (run it through scripts/bench-demo.sh)", file=sys.stderr)
        return 2
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass

    for i in range(args.warmup):
        print(f"warm-up {i + 1}/{args.warmup}", file=sys.stderr)
        run_once(args.shell, args.channel_url, args.timeout, args.keep_logs)
    samples: list[list[float]] = []
    failed = 0
    for i in range(args.runs):
        seen = run_once(args.shell, args.channel_url, args.timeout, args.keep_logs)
        if seen is None:
            failed += 1
            continue
        samples.append(parts_of(seen))
        row = "  ".join(f"{name} {ms:7.0f}" for (name, _, _), ms in zip(PARTS, samples[-1]))
        print(f"run {i + 1}/{args.runs}: {row} (ms)", file=sys.stderr)

    if not samples:
        print("demo_bench: no run reached the signed-out screen", file=sys.stderr)
        return 1
    total_median = statistics.median(s[-1] for s in samples)
    print()
    print(f"The demo's start: {len(samples)} runs (median, range; milliseconds; log polled every 10 ms)")
    print(f"{'part':<13} {'from':<28} {'median':>8} {'min':>8} {'max':>8} {'share':>6}")
    froms = {
        "shell start": "exec",
        "page load": "shell ... started",
        "boot steps": "first [ui] boot shows",
        "page after": "core connected",
        "total": "exec",
    }
    for k, (name, _, _) in enumerate(PARTS):
        values = [s[k] for s in samples]
        med = statistics.median(values)
        share = "" if name == "total" else f"{100 * med / total_median:5.0f}%"
        print(f"{name:<13} {froms[name]:<28} {med:8.0f} {min(values):8.0f} {max(values):8.0f} {share:>6}")
    page = [s[1] + s[3] for s in samples]
    print(f"{'page (load + after)':<42} {statistics.median(page):8.0f} {min(page):8.0f} {max(page):8.0f}")
    if failed:
        print(f"({failed} run(s) did not reach the signed-out screen and are left out)")
    print(f"to the signed-out screen at {'[ui] screen login'!r}; python {sys.version.split()[0]}, {os.cpu_count()} CPUs, "
          f"load average {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
