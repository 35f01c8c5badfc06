#!/usr/bin/env python3
"""Start-up benchmark of the shell against a minimal WebKitGTK program (hv-bench-floor).

Starts the shell and the floor program N times each, interleaved (shell, floor, shell, ...),
each in a session of its own with fresh HV_DATA_DIR, XDG_STATE_HOME and XDG_CACHE_HOME folders.
For every run it measures:

  ready time  from exec to the moment the file named by HV_UPDATE_MARKER holds "ok" (the shell
              writes it from shell_ready, once its page has shown the window; the floor writes
              it when its page reports ready and it has shown its window);
  PSS         the proportional set size (/proc/<pid>/smaps_rollup) summed over the program and
              every process below it (WebKitWebProcess, WebKitNetworkProcess, sandbox helpers),
              taken a short settle time after the marker appeared.

Then it kills the whole session and checks that nothing of it is left. It prints a table of
medians and ranges with the ratio shell/floor and whether the shell stays within the goal
(10% over the floor by default). It is a benchmark: it never fails on the figures.

The shell runs its page's web process in WebKit's sandbox (bubblewrap and xdg-dbus-proxy) and the
floor, a bare WebKitGTK program, does not. When the shell's sandbox is in play, the floor also runs
a third time in each round with the sandbox on (HV_FLOOR_SANDBOX=on), and the report gives the
shell against that too, and the sandbox's own cost: the goal stays the bare floor's.

Needs a display and a session bus; scripts/bench.sh runs it under xvfb-run and dbus-run-session.
"""

from __future__ import annotations

import argparse
import ctypes
import errno
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

PR_SET_CHILD_SUBREAPER = 36
SANDBOXED_FLOOR = "floor+sandbox"
PSS_FIELDS = ("Pss", "Pss_Anon", "Pss_File", "Pss_Shmem")
CLK_TCK = os.sysconf("SC_CLK_TCK")


@dataclass
class Proc:
    pid: int
    ppid: int
    sid: int
    state: str
    name: str
    cpu_ticks: int = 0


@dataclass
class Sample:
    ready_ms: float
    pss_kib: int
    # CPU time (user + system) the program and its processes had used when the marker appeared.
    cpu_ms: float = 0.0
    # Per kind of process ("ui", "WebKitWebProcess", ...): summed smaps_rollup fields in KiB.
    pss_by_kind: dict[str, dict[str, int]] = field(default_factory=dict)
    counts: dict[str, int] = field(default_factory=dict)
    # Per kind of process: CPU time in ms when the marker appeared.
    cpu_by_kind: dict[str, float] = field(default_factory=dict)
    # Live processes whose memory could not be read (left out of the sum).
    unread: list[str] = field(default_factory=list)


# ---------------------------------------------------------------------------------------------
# /proc


def read_stat(pid: int) -> Proc | None:
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            raw = f.read().decode("utf-8", "replace")
    except OSError:
        return None
    # The command name sits in parentheses and may itself hold spaces or parentheses.
    lpar, rpar = raw.find("("), raw.rfind(")")
    rest = raw[rpar + 2:].split()
    return Proc(pid=pid, ppid=int(rest[1]), sid=int(rest[3]), state=rest[0], name=raw[lpar + 1:rpar],
                cpu_ticks=int(rest[11]) + int(rest[12]))


def all_procs() -> dict[int, Proc]:
    procs: dict[int, Proc] = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            p = read_stat(int(entry))
            if p:
                procs[p.pid] = p
    return procs


def tree_of(root: int, procs: dict[int, Proc]) -> list[Proc]:
    """The root, its descendants, and anything else in its session (an orphan reparented away
    still belongs to the run)."""
    children: dict[int, list[int]] = {}
    for p in procs.values():
        children.setdefault(p.ppid, []).append(p.pid)
    found: set[int] = set()
    todo = [root]
    while todo:
        pid = todo.pop()
        if pid in found or pid not in procs:
            continue
        found.add(pid)
        todo.extend(children.get(pid, []))
    found.update(p.pid for p in procs.values() if p.sid == root)
    return [procs[pid] for pid in sorted(found)]


def exe_name(pid: int, fallback: str) -> str:
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe")).removesuffix(" (deleted)")
    except OSError:
        return fallback


def smaps_rollup(pid: int) -> dict[str, int] | None:
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            lines = f.readlines()
    except OSError:
        return None
    out: dict[str, int] = {}
    for line in lines:
        key, _, value = line.partition(":")
        if key in PSS_FIELDS:
            out[key] = int(value.split()[0])  # kB
    return out if "Pss" in out else None


def alive(pid: int) -> bool:
    p = read_stat(pid)
    return p is not None and p.state not in ("Z", "X")


def reap_orphans() -> None:
    """Collects exited processes handed to this driver (it is their subreaper)."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


# ---------------------------------------------------------------------------------------------
# One run


class RunFailed(Exception):
    pass


def kill_run(root: int, known: list[int]) -> list[Proc]:
    """Kills the run's session and everything seen in its tree; answers what would not die."""
    try:
        os.killpg(root, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    for pid in known:
        try:
            os.kill(pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
    me = os.getpid()
    deadline = time.monotonic() + 10
    while True:
        reap_orphans()
        procs = all_procs()
        # This driver is the subreaper of the run: anything that left the session ends up here.
        pids = {p.pid for p in tree_of(root, procs)} | {pid for pid in known if pid in procs}
        pids |= {p.pid for p in procs.values() if p.ppid == me}
        left = [procs[pid] for pid in sorted(pids) if procs[pid].state not in ("Z", "X")]
        if not left or time.monotonic() > deadline:
            return left
        for p in left:
            try:
                os.kill(p.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        time.sleep(0.02)


def run_once(exe: str, settle: float, timeout: float, keep: bool, roots: list[int],
             extra_env: dict[str, str] | None = None) -> Sample:
    tmp = tempfile.mkdtemp(prefix="hv-bench-")
    marker = os.path.join(tmp, "ready.marker")
    env = dict(os.environ)
    env.update({
        "HV_DATA_DIR": os.path.join(tmp, "data"),
        "XDG_STATE_HOME": os.path.join(tmp, "state"),
        "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
        "HV_UPDATE_MARKER": marker,
    })
    env.update(extra_env or {})
    out_path = os.path.join(tmp, "output.log")
    proc: subprocess.Popen | None = None
    known: list[int] = []
    try:
        with open(out_path, "wb") as out:
            started = time.perf_counter()
            proc = subprocess.Popen([exe], env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                    start_new_session=True, close_fds=True)
        roots.append(proc.pid)
        ready = None
        while ready is None:
            try:
                with open(marker, "rb") as f:
                    if f.read(2) == b"ok":
                        ready = time.perf_counter()
                        break
            except FileNotFoundError:
                pass
            if proc.poll() is not None:
                raise RunFailed(f"exited with code {proc.returncode} before it was ready")
            if time.perf_counter() - started > timeout:
                raise RunFailed(f"not ready after {timeout:.0f} s")
            time.sleep(0.001)

        cpu_by_kind: dict[str, float] = {}
        for p in tree_of(proc.pid, all_procs()):
            kind = "ui" if p.pid == proc.pid else exe_name(p.pid, p.name)
            cpu_by_kind[kind] = cpu_by_kind.get(kind, 0.0) + p.cpu_ticks * 1000.0 / CLK_TCK
        time.sleep(settle)
        if proc.poll() is not None:
            raise RunFailed(f"exited with code {proc.returncode} after it was ready")
        tree = tree_of(proc.pid, all_procs())
        known = [p.pid for p in tree]
        sample = Sample(ready_ms=(ready - started) * 1000.0, pss_kib=0, cpu_ms=sum(cpu_by_kind.values()),
                        cpu_by_kind=cpu_by_kind)
        for p in tree:
            rollup = smaps_rollup(p.pid)
            if rollup is None:
                if alive(p.pid):
                    sample.unread.append(f"{p.pid} {p.name}")
                continue  # a zombie or a process that just ended
            kind = "ui" if p.pid == proc.pid else exe_name(p.pid, p.name)
            sample.pss_kib += rollup["Pss"]
            kind_pss = sample.pss_by_kind.setdefault(kind, {k: 0 for k in PSS_FIELDS})
            for k in PSS_FIELDS:
                kind_pss[k] += rollup.get(k, 0)
            sample.counts[kind] = sample.counts.get(kind, 0) + 1
        return sample
    except RunFailed as e:
        try:
            with open(out_path, "rb") as f:
                tail = f.read()[-1500:].decode("utf-8", "replace").strip()
        except OSError:
            tail = ""
        tail = "\n".join("      " + line for line in tail.splitlines())
        raise RunFailed(str(e) + (f"; its output ends:\n{tail}" if tail else "")) from None
    finally:
        if proc is not None:
            left = kill_run(proc.pid, known)
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
            reap_orphans()
            if left:
                names = ", ".join(f"{p.pid} {p.name}" for p in left)
                print(f"  warning: processes of the run would not end: {names}", flush=True)
        if keep:
            print(f"  kept {tmp}", flush=True)
        else:
            shutil.rmtree(tmp, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# Report


def mib(kib: float) -> float:
    return kib / 1024.0


def spread(values: list[float]) -> tuple[float, float, float]:
    return statistics.median(values), min(values), max(values)


def print_table(results: dict[str, list[Sample]], goal: float) -> None:
    shell, floor = results["shell"], results["floor"]
    rows = [
        ("ready time (ms)", [s.ready_ms for s in shell], [s.ready_ms for s in floor], "{:.0f}"),
        ("total PSS (MiB)", [mib(s.pss_kib) for s in shell], [mib(s.pss_kib) for s in floor], "{:.1f}"),
    ]
    print()
    header = f"{'':<16} {'shell median':>12} {'(min - max)':>19}   {'floor median':>12} " \
             f"{'(min - max)':>19}   {'shell/floor':>11}   goal (<= {goal:.2f})"
    print(header)
    print("-" * len(header))
    for title, a, b, fmt in rows:
        if not a or not b:
            print(f"{title:<16} no figures (shell runs: {len(a)}, floor runs: {len(b)})")
            continue
        am, alo, ahi = spread(a)
        bm, blo, bhi = spread(b)
        ratio = am / bm if bm > 0 else float("inf")
        met = "met" if ratio <= goal else "not met"
        arange = f"({fmt.format(alo)} - {fmt.format(ahi)})"
        brange = f"({fmt.format(blo)} - {fmt.format(bhi)})"
        print(f"{title:<16} {fmt.format(am):>12} {arange:>19}   {fmt.format(bm):>12} {brange:>19}   "
              f"{ratio:>11.2f}   {met}")
    a, b = [s.cpu_ms for s in shell], [s.cpu_ms for s in floor]
    if a and b:
        am, alo, ahi = spread(a)
        bm, blo, bhi = spread(b)
        arange, brange = f"({alo:.0f} - {ahi:.0f})", f"({blo:.0f} - {bhi:.0f})"
        ratio = f"{am / bm:11.2f}" if bm > 0 else f"{'-':>11}"
        print(f"{'CPU to ready':<16} {am:>12.0f} {arange:>19}   {bm:>12.0f} {brange:>19}   {ratio}   "
              f"(ms of CPU, all processes; for reading a busy machine)")
    boxed = results.get(SANDBOXED_FLOOR, [])
    if shell and floor and boxed:
        ready = statistics.median(s.ready_ms for s in boxed)
        pss = statistics.median(mib(s.pss_kib) for s in boxed)
        shell_ready = statistics.median(s.ready_ms for s in shell)
        shell_pss = statistics.median(mib(s.pss_kib) for s in shell)
        floor_ready = statistics.median(s.ready_ms for s in floor)
        print(f"\nthe floor with WebKit's sandbox on, as the shell runs its page: ready {ready:.0f} ms, "
              f"PSS {pss:.1f} MiB")
        print(f"  the sandbox alone: {ready / floor_ready:.2f}x the bare floor's ready time")
        print(f"  the shell against it: ready {shell_ready / ready:.2f}x, PSS {shell_pss / pss:.2f}x")


def print_breakdown(results: dict[str, list[Sample]]) -> None:
    if not any(results.values()):
        return
    print()
    print("by process: median PSS in MiB (anon / file / shmem), median CPU ms used by ready")
    for program, samples in results.items():
        if not samples:
            continue
        kinds: list[str] = []
        for s in samples:
            for k in s.pss_by_kind:
                if k not in kinds:
                    kinds.append(k)
        kinds.sort(key=lambda k: (k != "ui", k))
        for kind in kinds:
            present = [s for s in samples if kind in s.pss_by_kind]
            med = {f: statistics.median(s.pss_by_kind[kind][f] for s in present) for f in PSS_FIELDS}
            count = statistics.median(s.counts[kind] for s in present)
            cpu = statistics.median(s.cpu_by_kind.get(kind, 0.0) for s in present)
            label = program if kind == "ui" else f"  {kind}"
            pss = f"({mib(med['Pss_Anon']):.1f} / {mib(med['Pss_File']):.1f} / {mib(med['Pss_Shmem']):.1f})"
            print(f"  {label:<26} {mib(med['Pss']):7.1f} {pss:<24} CPU {cpu:6.0f} ms"
                  f"{'' if count == 1 else f'   x{count:g}'}")


def load_text() -> str:
    try:
        return " ".join(f"{x:.1f}" for x in os.getloadavg())
    except OSError:
        return "unknown"


def leftover_check(roots: list[int]) -> list[Proc]:
    reap_orphans()
    me = os.getpid()
    rootset = set(roots)
    return [p for p in all_procs().values()
            if p.state not in ("Z", "X") and p.pid != me and (p.sid in rootset or p.ppid == me)]


# ---------------------------------------------------------------------------------------------


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--shell", required=True, help="the shell executable")
    ap.add_argument("--floor", required=True, help="the hv-bench-floor executable")
    ap.add_argument("-n", "--runs", type=int, default=10, help="measured runs of each (default 10)")
    ap.add_argument("--warmup", type=int, default=1,
                    help="unmeasured runs of each before the measured ones (default 1)")
    ap.add_argument("--settle", type=float, default=1.0,
                    help="seconds between the marker and the memory reading (default 1)")
    ap.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for ready (default 30)")
    ap.add_argument("--goal", type=float, default=1.10, help="allowed ratio shell/floor (default 1.10)")
    ap.add_argument("--keep", action="store_true", help="keep each run's temporary folder")
    ap.add_argument("--no-sandboxed-floor", action="store_true",
                    help="skip the floor's runs with WebKit's sandbox on")
    args = ap.parse_args()

    for exe in (args.shell, args.floor):
        if not os.access(exe, os.X_OK):
            print(f"startup_bench: {exe} is not an executable; build it first", file=sys.stderr)
            return 2
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        print("startup_bench: no display; run it through scripts/bench.sh", file=sys.stderr)
        return 2

    # Whatever a run leaves behind is handed to this process, so it can be seen and reaped.
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"  note: no subreaper ({errno.errorcode.get(ctypes.get_errno(), '?')})", flush=True)

    floor = os.path.abspath(args.floor)
    programs: dict[str, tuple[str, dict[str, str]]] = {
        "shell": (os.path.abspath(args.shell), {}),
        "floor": (floor, {}),
    }
    # The shell leaves the sandbox out when told to or when either program is missing.
    sandboxed = (os.environ.get("HV_WEB_SANDBOX") != "off"
                 and all(shutil.which(p) for p in ("bwrap", "xdg-dbus-proxy")))
    if sandboxed and not args.no_sandboxed_floor:
        programs[SANDBOXED_FLOOR] = (floor, {"HV_FLOOR_SANDBOX": "on"})
    results: dict[str, list[Sample]] = {name: [] for name in programs}
    failures = {name: 0 for name in programs}
    roots: list[int] = []

    print(f"start-up benchmark: {args.runs} runs each, interleaved shell/floor, "
          f"{args.warmup} warm-up run(s) each not counted; PSS {args.settle:g} s after ready")
    print(f"  shell {programs['shell'][0]}\n  floor {floor}"
          f"{' (also with the sandbox on)' if SANDBOXED_FLOOR in programs else ''}", flush=True)
    print(f"  load average {load_text()} on {os.cpu_count()} CPUs", flush=True)
    total = args.warmup + args.runs
    for i in range(total):
        measured = i >= args.warmup
        for name, (exe, extra_env) in programs.items():
            tag = f"run {i - args.warmup + 1}/{args.runs}" if measured else f"warm-up {i + 1}"
            try:
                s = run_once(exe, args.settle, args.timeout, args.keep, roots, extra_env)
            except RunFailed as e:
                failures[name] += measured
                print(f"  {tag:<12} {name}: failed: {e}", flush=True)
                continue
            procs = sum(s.counts.values())
            print(f"  {tag:<12} {name}: ready {s.ready_ms:7.1f} ms   CPU {s.cpu_ms:6.0f} ms   "
                  f"PSS {mib(s.pss_kib):7.1f} MiB ({procs} processes)", flush=True)
            if s.unread:
                print(f"  {'':<12} warning: memory not readable, left out: {', '.join(s.unread)}", flush=True)
            if measured:
                results[name].append(s)

    print_table(results, args.goal)
    print(f"load average at the end {load_text()} on {os.cpu_count()} CPUs; ready times swing with it")
    print_breakdown(results)
    if any(failures.values()):
        print("\nfailed runs: " + ", ".join(f"{name} {n}" for name, n in failures.items()))
    left = leftover_check(roots)
    if left:
        print("\nstray processes: " + ", ".join(f"{p.pid} {p.name}" for p in left))
        for p in left:
            try:
                os.kill(p.pid, signal.SIGKILL)
            except OSError:
                pass
    else:
        print("\nstray processes: none")
    return 0


if __name__ == "__main__":
    sys.exit(main())
