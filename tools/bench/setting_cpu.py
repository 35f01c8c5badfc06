#!/usr/bin/env python3
"""What one setting costs: the web process's CPU time on the home screen with it on and off.

Starts the shell against the served demo channel twice in one run (the demo core signed in, so
the page lands on the home screen by itself, where the ribbon drifts): once with the setting
(--key, e.g. "light" for the lit backdrop or "pet" for the desktop pet) on and once with it off
in "settings.json". Each time it waits for "[ui] screen home", lets the page settle, then reads
the CPU time (user + system) of the shell's WebKit web process over the same span, and prints
both, their ratio and the busiest threads. A benchmark: it prints figures and never fails on them.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from run_session import end_run
from soak import wait_for_screen, web_pids

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid: int) -> float:
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def threads(pid: int) -> dict[str, float]:
    """CPU seconds per thread name of one process."""
    out: dict[str, float] = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat", encoding="ascii") as f:
                raw = f.read()
        except OSError:
            continue
        name = raw[raw.index("(") + 1:raw.rindex(")")]
        fields = raw.rsplit(")", 1)[1].split()
        out[name] = out.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / TICK
    return out


def run_once(shell: str, channel: str, settings: dict, settle: float, span: float) -> float | None:
    top = tempfile.mkdtemp(prefix="hv-setcpu-")
    data = os.path.join(top, "data")
    os.makedirs(data)
    with open(os.path.join(data, "settings.json"), "w", encoding="utf-8") as f:
        json.dump(settings, f)
    env = dict(os.environ, HV_DATA_DIR=data, HV_CHANNEL_URL=channel,
               XDG_STATE_HOME=os.path.join(top, "state"), XDG_CACHE_HOME=os.path.join(top, "cache"))
    env.setdefault("HV_STANDIN_SCENARIO", "signed-in")
    proc = subprocess.Popen([shell], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        if not wait_for_screen(os.path.join(data, "logs", "shell.log"), "home", proc, 180):
            print("setting-cpu: the home screen did not come", file=sys.stderr)
            return None
        time.sleep(settle)
        pids = web_pids(proc.pid)
        if not pids:
            print("setting-cpu: no web process", file=sys.stderr)
            return None
        a = sum(cpu_seconds(p) for p in pids)
        ta = threads(pids[0])
        time.sleep(span)
        tb = threads(pids[0])
        top = sorted(((tb[k] - ta.get(k, 0.0), k) for k in tb), reverse=True)[:4]
        print("  busiest threads: " + ", ".join(f"{k} {v:.2f} s" for v, k in top), flush=True)
        return sum(cpu_seconds(p) for p in pids) - a
    finally:
        end_run(proc, "setting-cpu")
        shutil.rmtree(top, ignore_errors=True)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--shell", required=True)
    ap.add_argument("--channel-url", required=True)
    ap.add_argument("--settle", type=float, default=15.0, help="seconds on home before measuring")
    ap.add_argument("--seconds", type=float, default=30.0, help="span measured")
    ap.add_argument("--key", default="light", help='the setting switched ("light", "pet", ...)')
    ap.add_argument("--goal", type=float, default=1.25, help="the ratio the figure is held against (printed)")
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    base = {"storageSet": True}
    on = run_once(args.shell, args.channel_url, dict(base, **{args.key: True}), args.settle, args.seconds)
    off = run_once(args.shell, args.channel_url, dict(base, **{args.key: False}), args.settle, args.seconds)
    if on is None or off is None:
        return 1
    ratio = on / off if off > 0 else float("inf")
    print(f'cpu of the web process over {args.seconds:g} s on home, "{args.key}" on {on:.2f} s, off {off:.2f} s, '
          f"ratio {ratio:.2f} (goal <= {args.goal:g}); load average {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
