#!/usr/bin/env python3
"""Memory soak: the launcher left idle on one screen, its memory sampled at a fixed interval.

Starts the shell against the served demo channel with a fresh data folder (the demo core's
scenario comes from HV_STANDIN_SCENARIO, "signed-in" by default so the page lands on the home
screen by itself), waits for "[ui] screen <screen>" in the shell log, then every --interval
seconds reads the memory of the shell and of its WebKit web and network processes (the shell's
descendants): PSS and its anonymous part from /proc/<pid>/smaps_rollup, or RSS and RssAnon from
/proc/<pid>/status where the rollup cannot be read. Prints one row per sample, then the growth from
the first sample taken after the warm-up to the last one, per process kind and in total, in MiB
and %, and the same smoothed (means of the first and last samples, fitted slope).

With --floor, the floor program (hv-bench-floor, a bare WebKitGTK window with a tiny page) runs
beside the launcher for the whole soak and is sampled the same way in the same rows, so that
what WebKit does by itself on this machine shows next to what the launcher adds: the summary
gives the floor's growth and the launcher's growth over the floor's, and the launcher's web
process beside the floor's.

It is a benchmark: it prints figures and never fails on them. It exits non-zero only when the run
cannot be made (no display, the shell ends early, the screen never comes).

Needs a display and a session bus; scripts/soak.sh runs it under xvfb-run and dbus-run-session
with the demo channel served.
"""

from __future__ import annotations

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import heap_census
from run_session import end_run

PR_SET_CHILD_SUBREAPER = 36
KINDS = ("shell", "web", "network")
# PSS counts shared pages by the number of processes mapping them, so it moves when other programs
# using the same libraries start or end; its anonymous part is the process's own heap and follows
# what the process itself keeps.
NAMES = KINDS + ("total",) + tuple(f"{k} anon" for k in KINDS) + ("total anon",)


def read_text(path: str) -> str | None:
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return None


def children_of() -> dict[int, list[int]]:
    """Parent pid -> child pids, for every process on the machine."""
    kids: dict[int, list[int]] = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        stat = read_text(f"/proc/{name}/stat")
        if not stat:
            continue
        fields = stat[stat.rfind(")") + 2 :].split()
        if len(fields) > 1 and fields[0] != "Z":
            kids.setdefault(int(fields[1]), []).append(int(name))
    return kids


def descendants(root: int) -> list[int]:
    kids = children_of()
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        for child in kids.get(pid, []):
            out.append(child)
            todo.append(child)
    return out


def kind_of(pid: int) -> str | None:
    cmd = read_text(f"/proc/{pid}/cmdline")
    if not cmd:
        return None
    exe = os.path.basename(cmd.split("\0", 1)[0])
    if exe.startswith("WebKitWebProcess"):
        return "web"
    if exe.startswith("WebKitNetworkProcess"):
        return "network"
    return None


def memory_kib(pid: int) -> tuple[int, int, str] | None:
    """The process's PSS and its anonymous part in KiB, or its RSS and RssAnon where the rollup
    cannot be read; with which it was."""
    rollup = read_text(f"/proc/{pid}/smaps_rollup")
    if rollup:
        got = {}
        for line in rollup.splitlines():
            name, _, rest = line.partition(":")
            if name in ("Pss", "Pss_Anon"):
                got[name] = int(rest.split()[0])
        if "Pss" in got:
            return got["Pss"], got.get("Pss_Anon", 0), "pss"
    status = read_text(f"/proc/{pid}/status")
    if status:
        got = {}
        for line in status.splitlines():
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "RssAnon"):
                got[name] = int(rest.split()[0])
        if "VmRSS" in got:
            return got["VmRSS"], got.get("RssAnon", 0), "rss"
    return None


def sample(shell: int) -> tuple[dict[str, float], dict[str, int], set[str]]:
    """MiB per kind (and per kind's anonymous part, "<kind> anon"), process count per kind, and
    the measures used."""
    mib = {k: 0.0 for k in KINDS} | {f"{k} anon": 0.0 for k in KINDS}
    count = {k: 0 for k in KINDS}
    used: set[str] = set()
    procs = [(shell, "shell")] + [(p, kind_of(p)) for p in descendants(shell)]
    for pid, kind in procs:
        if kind is None:
            continue
        got = memory_kib(pid)
        if got is None:
            continue
        mib[kind] += got[0] / 1024.0
        mib[f"{kind} anon"] += got[1] / 1024.0
        count[kind] += 1
        used.add(got[2])
    mib["total"] = sum(mib[k] for k in KINDS)
    mib["total anon"] = sum(mib[f"{k} anon"] for k in KINDS)
    return mib, count, used


def wait_for_screen(log: str, screen: str, proc: subprocess.Popen, timeout: float) -> bool:
    mark = f"[ui] screen {screen}"
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        text = read_text(log) or ""
        if any(line.endswith(mark) for line in text.splitlines()):
            return True
        if proc.poll() is not None:
            return False
        time.sleep(0.2)
    return False


def growth_rows(first: dict[str, float], last: dict[str, float]) -> list[str]:
    rows = []
    for name in NAMES:
        a, b = first[name], last[name]
        pct = (b - a) / a * 100 if a > 0 else 0.0
        rows.append(f"  {name:<13} {a:9.1f} -> {b:9.1f} MiB   {b - a:+8.1f} MiB   {pct:+6.2f} %")
    return rows


def slope_per_min(points: list[tuple[float, float]]) -> float:
    """Least-squares slope of (minute, MiB) points, in MiB a minute."""
    if len(points) < 2:
        return 0.0
    mx = sum(t for t, _ in points) / len(points)
    my = sum(v for _, v in points) / len(points)
    den = sum((t - mx) ** 2 for t, _ in points)
    return sum((t - mx) * (v - my) for t, v in points) / den if den else 0.0


def trend_rows(series: list[tuple[float, dict[str, float]]], window: int) -> list[str]:
    """The sampled figures swing by some MiB from one sample to the next (collections, caches), so
    beside the first-to-last growth: the means of the first and last `window` samples and the
    fitted slope."""
    n = min(window, len(series) // 2)
    rows = []
    for name in NAMES:
        a = sum(m[name] for _, m in series[:n]) / n
        b = sum(m[name] for _, m in series[-n:]) / n
        pct = (b - a) / a * 100 if a > 0 else 0.0
        k = slope_per_min([(t, m[name]) for t, m in series])
        rows.append(f"  {name:<13} {a:9.1f} -> {b:9.1f} MiB   {pct:+6.2f} %   slope {k:+7.3f} MiB/min")
    return rows


def web_pids(root: int) -> list[int]:
    return [p for p in descendants(root) if kind_of(p) == "web"]


def regions(pid: int) -> dict[str, tuple[int, int]]:
    """The web process's memory by mapping from /proc/<pid>/smaps: name -> (Rss KiB, Anonymous KiB);
    nameless anonymous mappings are one row, "[anon]"."""
    out: dict[str, list[int]] = {}
    name = None
    for line in (read_text(f"/proc/{pid}/smaps") or "").splitlines():
        head = line.split()
        if not head:
            continue
        if "-" in head[0] and not head[0].endswith(":"):
            name = head[5] if len(head) > 5 else "[anon]"
            out.setdefault(name, [0, 0])
        elif name is not None and head[0] in ("Rss:", "Anonymous:"):
            out[name][0 if head[0] == "Rss:" else 1] += int(head[1])
    return {k: (v[0], v[1]) for k, v in out.items()}


def print_regions(title: str, root: int, before: dict[str, tuple[int, int]] | None) -> dict[str, tuple[int, int]]:
    """Prints the web process's largest regions by anonymous memory (and their change since
    `before`); answers the regions read."""
    pids = web_pids(root)
    now: dict[str, tuple[int, int]] = {}
    for pid in pids:
        for k, (rss, anon) in regions(pid).items():
            a, b = now.get(k, (0, 0))
            now[k] = (a + rss, b + anon)
    rows = sorted(now.items(), key=lambda kv: -kv[1][1])[:8]
    print(f"{title}: web process regions by anonymous memory (MiB; change since the warm-up)")
    for k, (rss, anon) in rows:
        was = before.get(k, (0, 0))[1] if before else anon
        print(f"  {k[-40:]:<40} rss {rss / 1024:8.1f}  anon {anon / 1024:8.1f}  {(anon - was) / 1024:+7.1f}")
    return now


def page_process(root: int) -> int | None:
    """The web process of the launcher's page: the one with the largest heap."""
    best: tuple[int, int] | None = None
    for pid in web_pids(root):
        for line in (read_text(f"/proc/{pid}/maps") or "").splitlines():
            if line.endswith("[heap]"):
                lo, hi = (int(x, 16) for x in line.split()[0].split("-"))
                if best is None or hi - lo > best[1]:
                    best = (pid, hi - lo)
    return best[0] if best else None


def take_census(root: int) -> tuple[int, heap_census.Census] | None:
    pid = page_process(root)
    census = heap_census.take(pid) if pid is not None else None
    if census is None:
        print("census: the page's web process heap cannot be read (its sandbox hides it: HV_WEB_SANDBOX=off)")
        return None
    return pid, census


def print_floor(base: dict[str, float], last: dict[str, float], series: list[tuple[float, dict[str, float]]],
                fbase: dict[str, float], flast: dict[str, float],
                fseries: list[tuple[float, dict[str, float]]]) -> None:
    """The floor's growth in the same run, the launcher's growth over it, and the weights side by
    side (the anonymous memory is the figure that counts: the launcher's own heap)."""
    print("floor (hv-bench-floor) in the same run, first sample after the warm-up to the last:")
    print("\n".join(growth_rows(fbase, flast)))
    print("launcher over the floor (growth of the launcher minus growth of the floor; slopes fitted):")
    for name in ("web anon", "total anon", "web", "total"):
        grow = last[name] - base[name]
        fgrow = flast[name] - fbase[name]
        pct = grow / base[name] * 100 if base[name] > 0 else 0.0
        fpct = fgrow / fbase[name] * 100 if fbase[name] > 0 else 0.0
        k = slope_per_min([(t, m[name]) for t, m in series])
        fk = slope_per_min([(t, m[name]) for t, m in fseries])
        print(f"  {name:<13} launcher {grow:+8.1f} MiB ({pct:+6.2f} %, {k:+7.3f} MiB/min)   floor {fgrow:+8.1f} MiB "
              f"({fpct:+6.2f} %, {fk:+7.3f} MiB/min)   over the floor {grow - fgrow:+8.1f} MiB, {k - fk:+7.3f} MiB/min")
    if flast["web anon"] > 0:
        print(f"  web anon at the end: launcher {last['web anon']:.1f} MiB, floor {flast['web anon']:.1f} MiB, "
              f"ratio {last['web anon'] / flast['web anon']:.2f}")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--shell", required=True, help="the shell built with the demo's channel key")
    ap.add_argument("--channel-url", required=True, help="the served demo channel's manifest address")
    ap.add_argument("--minutes", type=float, default=30.0, help="length of the soak after the warm-up (default 30)")
    ap.add_argument("--interval", type=float, default=30.0, help="seconds between samples (default 30)")
    ap.add_argument("--warmup", type=float, default=2.0, help="minutes before the baseline sample (default 2)")
    ap.add_argument("--screen", default="home", help='the screen to wait for (default "home")')
    ap.add_argument("--data", help="the data folder (default: a fresh temporary one, removed after)")
    ap.add_argument("--timeout", type=float, default=180.0, help="seconds the screen may take to come")
    ap.add_argument("--floor", help="the hv-bench-floor executable, run beside the launcher for comparison")
    ap.add_argument("--regions", action="store_true", help="print the web process's regions at the warm-up and the end")
    ap.add_argument("--census", action="store_true",
                    help="count the page's live heap chunks by kind at the warm-up and the end, and print what grew")
    ap.add_argument("--away", action="store_true",
                    help="unmap the launcher's window once the screen is there (the page is then away; Xvfb has no window manager to minimise it)")
    ap.add_argument("--screenshot", help="a PNG of the screen taken at the end of the warm-up (needs ImageMagick's import)")
    args = ap.parse_args()
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        print("soak: needs a display (run it through scripts/soak.sh)", file=sys.stderr)
        return 2
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass

    # A stopped soak still ends the shell's session and prints nothing further.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    top = tempfile.mkdtemp(prefix="hv-soak-")
    data = args.data or os.path.join(top, "data")
    log = os.path.join(data, "logs", "shell.log")
    env = dict(os.environ)
    for name in ("HV_JAVA", "HV_LAUNCHER_JAR", "HV_LAUNCHER_URL", "HV_UPDATE_MARKER", "HV_UPDATED_FROM"):
        env.pop(name, None)
    env.setdefault("HV_STANDIN_SCENARIO", "signed-in")
    env.update(
        HV_DATA_DIR=data,
        HV_CHANNEL_URL=args.channel_url,
        XDG_STATE_HOME=os.path.join(top, "state"),
        XDG_CACHE_HOME=os.path.join(top, "cache"),
    )
    proc = subprocess.Popen(
        [args.shell], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True
    )
    floor = None
    if args.floor:
        floor_env = dict(env, XDG_STATE_HOME=os.path.join(top, "floor-state"),
                         XDG_CACHE_HOME=os.path.join(top, "floor-cache"))
        floor_env.pop("HV_UPDATE_MARKER", None)
        floor = subprocess.Popen([args.floor], env=floor_env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if not wait_for_screen(log, args.screen, proc, args.timeout):
            print(f'soak: "[ui] screen {args.screen}" did not come; the log ends:', file=sys.stderr)
            print("\n".join((read_text(log) or "").splitlines()[-30:]), file=sys.stderr)
            return 1
        if args.away:
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid), "windowunmap"],
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        print(f"soak: screen {args.screen} at pid {proc.pid}; sampling every {args.interval:.0f} s "
              f"for {args.minutes:g} min after a warm-up of {args.warmup:g} min", flush=True)
        floor_head = f" {'floor web':>10} {'fl anon':>9}" if floor else ""
        print(f"{'min':>6} {'shell':>9} {'web':>9} {'network':>9} {'total':>9} {'anon':>9}{floor_head}  (MiB)  procs",
              flush=True)
        start = time.monotonic()
        end = start + (args.warmup + args.minutes) * 60
        baseline: dict[str, float] | None = None
        series: list[tuple[float, dict[str, float]]] = []
        floor_series: list[tuple[float, dict[str, float]]] = []
        floor_baseline: dict[str, float] | None = None
        floor_last: dict[str, float] | None = None
        last: dict[str, float] | None = None
        base_regions: dict[str, tuple[int, int]] | None = None
        base_census: tuple[int, heap_census.Census] | None = None
        measures: set[str] = set()
        while True:
            if proc.poll() is not None:
                print(f"soak: the shell ended early (status {proc.returncode})", file=sys.stderr)
                break
            elapsed = time.monotonic() - start
            mib, count, used = sample(proc.pid)
            measures |= used
            procs = " ".join(f"{k}:{count[k]}" for k in KINDS)
            floor_cols = ""
            fmib = None
            if floor is not None and floor.poll() is None:
                fmib, _, fused = sample(floor.pid)
                measures |= fused
                floor_cols = f" {fmib['web']:10.1f} {fmib['total anon']:9.1f}"
            elif floor is not None:
                floor_cols = f" {'(ended)':>10} {'':>9}"
            print(f"{elapsed / 60:6.1f} {mib['shell']:9.1f} {mib['web']:9.1f} {mib['network']:9.1f} "
                  f"{mib['total']:9.1f} {mib['total anon']:9.1f}{floor_cols}         {procs}", flush=True)
            if baseline is None and elapsed >= args.warmup * 60 - 1:
                baseline = mib
                floor_baseline = fmib
                if args.regions:
                    base_regions = print_regions("warm-up", proc.pid, None)
                # Right after the sample: the census touches the whole heap (heap_census.py).
                if args.census:
                    base_census = take_census(proc.pid)
                if args.screenshot:
                    subprocess.run(["import", "-window", "root", args.screenshot], check=False,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if baseline is not None:
                series.append((elapsed / 60, mib))
                if fmib is not None:
                    floor_series.append((elapsed / 60, fmib))
            last = mib
            floor_last = fmib
            if time.monotonic() + args.interval > end + 1:
                break
            time.sleep(max(0.0, start + (int(elapsed / args.interval) + 1) * args.interval - time.monotonic()))
        if args.regions and proc.poll() is None:
            print_regions("end", proc.pid, base_regions)
        if base_census is not None and proc.poll() is None:
            end_census = take_census(proc.pid)
            if end_census is not None and end_census[0] == base_census[0]:
                heap_census.print_growth("census from the warm-up to the end", base_census[1], end_census[1])
            elif end_census is not None:
                print("census: the page's web process changed during the soak")
        kind = "PSS" if measures == {"pss"} else "RSS" if measures == {"rss"} else "PSS/RSS"
        if baseline is not None and last is not None and last is not baseline:
            print(f"growth ({kind}) from the first sample after the warm-up to the last:")
            print("\n".join(growth_rows(baseline, last)))
            if len(series) >= 4:
                n = min(5, len(series) // 2)
                print(f"smoothed: mean of the first {n} samples after the warm-up -> mean of the last {n}; slope over all:")
                print("\n".join(trend_rows(series, 5)))
            if floor_baseline is not None and floor_last is not None:
                print_floor(baseline, last, series, floor_baseline, floor_last, floor_series)
        else:
            print("soak: too short for a growth figure (no sample after the warm-up and a later one)")
        return 0
    finally:
        end_run(proc, "soak")
        if floor is not None:
            end_run(floor, "soak")
        if not args.data:
            shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
