#!/usr/bin/env python3
"""Idle processor time of the launcher beside the floor program, by screen and by process.

Runs under a display with a session bus (scripts/bench-idle.sh gives it Xvfb and dbus) and
starts openbox on it, as a player's desktop has a window manager. For each screen (the home
screen, signed in, and the sign-in screen) it measures, one after another in the same run:

  floor      hv-bench-floor with WebKit's sandbox on, shown and left alone;
  focused    the launcher on that screen, its window focused, the pointer parked off it;
  alone      the same window still focused and untouched, from --alone seconds after the screen
             came (the pet falls asleep after a minute without input, unless it stays up for
             the spell, and the first minute of a screen is its busiest);
  away       the launcher's window visible but another window focused (the page goes away);
  minimised  the launcher's window minimised.

Each figure is the processor time (user + system) over the span, as a share of one core
(100 % = one core busy), of the shell's UI process and its WebKit web and network processes
together (the stand-in core is shown apart: it stands in for the real core and is not the
shell's); then per process, and the busiest threads of the UI and web processes. The load
average is printed beside every figure, since other programs on the machine move them. With
--cpus both programs are pinned to those cores with taskset. A benchmark: it prints figures and
never fails on them.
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

from run_session import end_run, session_pids
from soak import wait_for_screen

TICK = os.sysconf("SC_CLK_TCK")
GOALS = {"focused": 20.0, "alone": 20.0, "away": 2.0, "minimised": 2.0}


def stat_file(path: str) -> tuple[str, float] | None:
    """The name and the processor seconds (user + system) of a /proc stat file."""
    try:
        with open(path, encoding="ascii", errors="replace") as f:
            raw = f.read()
    except OSError:
        return None
    fields = raw.rsplit(")", 1)[1].split()
    return raw[raw.index("(") + 1:raw.rindex(")")], (int(fields[11]) + int(fields[12])) / TICK


def stat_of(pid: int) -> tuple[str, float] | None:
    return stat_file(f"/proc/{pid}/stat")


def kind_of(pid: int, root: int) -> str:
    if pid == root:
        return "ui"
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            exe = os.path.basename(f.read().split(b"\0", 1)[0].decode(errors="replace"))
    except OSError:
        return "other"
    if exe.startswith("WebKitWebProcess"):
        return "web"
    if exe.startswith("WebKitNetworkProcess"):
        return "network"
    if "java" in exe:
        return "core"
    return "other"


def threads_of(pid: int) -> dict[str, float]:
    out: dict[str, float] = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        got = stat_file(f"/proc/{pid}/task/{tid}/stat")
        if got:
            out[got[0]] = out.get(got[0], 0.0) + got[1]
    return out


class Snapshot:
    """CPU seconds per kind of process of one session, and per thread of the UI and web ones."""

    def __init__(self, sid: int):
        self.by_kind: dict[str, float] = {}
        self.threads: dict[str, dict[str, float]] = {}
        for pid in session_pids(sid):
            got = stat_of(pid)
            if not got:
                continue
            kind = kind_of(pid, sid)
            self.by_kind[kind] = self.by_kind.get(kind, 0.0) + got[1]
            if kind in ("ui", "web"):
                per = self.threads.setdefault(kind, {})
                for name, secs in threads_of(pid).items():
                    per[name] = per.get(name, 0.0) + secs


def measure(sid: int, span: float) -> dict:
    a = Snapshot(sid)
    t0 = time.monotonic()
    time.sleep(span)
    b = Snapshot(sid)
    dt = time.monotonic() - t0
    pct = {k: (b.by_kind.get(k, 0.0) - a.by_kind.get(k, 0.0)) / dt * 100 for k in b.by_kind}
    top: dict[str, list[tuple[float, str]]] = {}
    for kind, per in b.threads.items():
        before = a.threads.get(kind, {})
        top[kind] = sorted(((v - before.get(n, 0.0)) / dt * 100, n) for n, v in per.items())[::-1][:4]
    shell = sum(v for k, v in pct.items() if k in ("ui", "web", "network"))
    return {"shell": shell, "pct": pct, "top": top, "load": os.getloadavg()[0]}


def xdo(*args: str) -> str:
    try:
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return ""


def window_of(pid: int, timeout: float = 20) -> str | None:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = xdo("search", "--onlyvisible", "--pid", str(pid)).split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    return None


def named_window(name: str, timeout: float) -> str | None:
    # xmessage does not say its process id on its window: it is found by its title.
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = xdo("search", "--onlyvisible", "--name", name).split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    return None


def start(cmd: list[str], env: dict[str, str], cpus: str | None) -> subprocess.Popen:
    if cpus:
        cmd = ["taskset", "-c", cpus, *cmd]
    return subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def fresh_env(top: str, extra: dict[str, str]) -> dict[str, str]:
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(top, "state"),
               XDG_CACHE_HOME=os.path.join(top, "cache"), HV_UPDATE_MARKER=os.path.join(top, "ready"))
    env.update(extra)
    return env


def focus(win: str) -> None:
    xdo("windowactivate", "--sync", win)
    xdo("windowfocus", "--sync", win)


def park_pointer() -> None:
    # The bottom-right corner of the screen, off the launcher's centred window.
    xdo("mousemove", "--sync", "1915", "1075")


def floor_run(floor: str, span: float, cpus: str | None) -> dict | None:
    top = tempfile.mkdtemp(prefix="hv-idle-floor-")
    proc = start([floor], fresh_env(top, {"HV_FLOOR_SANDBOX": "on"}), cpus)
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(os.path.join(top, "ready")):
            if proc.poll() is not None or time.monotonic() > deadline:
                print("idle-cpu: the floor program did not get ready", file=sys.stderr)
                return None
            time.sleep(0.05)
        win = window_of(proc.pid)
        if win:
            focus(win)
        park_pointer()
        time.sleep(3)
        return measure(proc.pid, span)
    finally:
        end_run(proc, "idle-cpu")
        shutil.rmtree(top, ignore_errors=True)


def shell_run(shell: str, channel: str, screen: str, span: float, settle: float, alone: float,
              cpus: str | None, settings: dict) -> dict[str, dict]:
    top = tempfile.mkdtemp(prefix="hv-idle-shell-")
    data = os.path.join(top, "data")
    os.makedirs(data)
    with open(os.path.join(data, "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"storageSet": True, **settings}, f)
    extra = {"HV_DATA_DIR": data, "HV_CHANNEL_URL": channel}
    if screen == "home":
        extra["HV_STANDIN_SCENARIO"] = "signed-in"
    proc = start([shell], fresh_env(top, extra), cpus)
    out: dict[str, dict] = {}
    other: subprocess.Popen | None = None
    try:
        if not wait_for_screen(os.path.join(data, "logs", "shell.log"), screen, proc, 180):
            print(f"idle-cpu: the {screen} screen did not come", file=sys.stderr)
            return out
        win = window_of(proc.pid)
        if not win:
            print("idle-cpu: no launcher window", file=sys.stderr)
            return out
        focus(win)
        park_pointer()
        came = time.monotonic()
        time.sleep(settle)
        out["focused"] = measure(proc.pid, span)
        if alone > 0:
            time.sleep(max(0.0, came + alone - time.monotonic()))
            out["alone"] = measure(proc.pid, span)
        # Another window takes the focus: after 1.5 s unfocused and 2 s without pointer movement
        # the page is away.
        if shutil.which("xmessage"):
            other = subprocess.Popen(["xmessage", "-title", "another window", "-geometry", "+0+0", "another window"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            owin = named_window("another window", 10)
            if owin:
                focus(owin)
                park_pointer()
                time.sleep(4)
                out["away"] = measure(proc.pid, span)
            other.terminate()
            other.wait(5)
            other = None
        focus(win)
        time.sleep(1)
        xdo("windowminimize", "--sync", win)
        park_pointer()
        time.sleep(4)
        out["minimised"] = measure(proc.pid, span)
        return out
    finally:
        if other is not None:
            other.kill()
        end_run(proc, "idle-cpu")
        shutil.rmtree(top, ignore_errors=True)


def row(label: str, m: dict) -> str:
    p = m["pct"]
    parts = ", ".join(f"{k} {p[k]:.1f}" for k in ("ui", "web", "network", "core", "other") if k in p)
    goal = GOALS.get(label.split()[-1])
    mark = f"  (goal <= {goal:g} %)" if goal is not None else ""
    return f"  {label:<22} {m['shell']:6.1f} %{mark:<18}  [{parts}]  load {m['load']:.1f}"


def threads_row(m: dict) -> str:
    rows = []
    for kind in ("ui", "web"):
        top = [f"{n} {v:.1f}" for v, n in m["top"].get(kind, []) if v >= 0.05]
        if top:
            rows.append(f"      {kind} threads: " + ", ".join(top))
    return "\n".join(rows)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--shell", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--channel-url", required=True)
    ap.add_argument("--seconds", type=float, default=30.0, help="span of each figure")
    ap.add_argument("--settle", type=float, default=10.0, help="seconds on the screen before measuring")
    ap.add_argument("--alone", type=float, default=150.0,
                    help="seconds on the screen, untouched, before the left-alone figure (0: none)")
    ap.add_argument("--screens", default="home,login", help="which screens, comma-separated")
    ap.add_argument("--cpus", default=None, help="pin both programs to these cores (taskset -c)")
    ap.add_argument("--settings", default="{}",
                    help='launcher settings for the run, a JSON object (e.g. \'{"pet": false, "devTheme": "winter"}\')')
    args = ap.parse_args()
    try:
        settings = json.loads(args.settings)
    except ValueError as e:
        ap.error(f"--settings: {e}")
    if not isinstance(settings, dict):
        ap.error("--settings: not a JSON object")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    wm = None
    if shutil.which("openbox"):
        wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
    else:
        print("idle-cpu: no openbox; measuring without a window manager", file=sys.stderr)
    pinned = f", pinned to cores {args.cpus}" if args.cpus else ""
    print(f"idle processor time over {args.seconds:g} s spans, one core = 100 %{pinned}; "
          f"the shell = UI + web + network processes, per process in brackets", flush=True)
    if settings:
        print(f"launcher settings: {json.dumps(settings)}", flush=True)
    try:
        for screen in args.screens.split(","):
            print(f"{screen}:", flush=True)
            fl = floor_run(args.floor, args.seconds, args.cpus)
            if fl:
                print(row("floor (sandboxed)", fl), flush=True)
            got = shell_run(args.shell, args.channel_url, screen, args.seconds, args.settle, args.alone, args.cpus,
                            settings)
            for state in ("focused", "alone", "away", "minimised"):
                if state in got:
                    print(row("launcher " + ("left alone" if state == "alone" else state), got[state]), flush=True)
                    t = threads_row(got[state])
                    if t:
                        print(t, flush=True)
    finally:
        if wm is not None:
            wm.terminate()
            wm.wait(5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
