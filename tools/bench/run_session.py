"""The demo's processes as one session: the benchmarks start the shell with a session of its own
(the shell, WebKit's processes and the core all join it) and end the whole session after a run."""
from __future__ import annotations

import os
import signal
import subprocess
import sys
import time


def session_pids(sid: int) -> list[int]:
    """Every process still in the session `sid`."""
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read().decode(errors="replace")
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2 :].split()
        if len(fields) > 3 and int(fields[3]) == sid and fields[0] != "Z":
            out.append(int(name))
    return out


def reap() -> None:
    """Collects every child that has ended (the benchmarks are their runs' subreaper)."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_run(proc: subprocess.Popen, tool: str) -> None:
    """Ends the run's session: the shell, its web processes and the core."""
    sid = proc.pid
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in session_pids(sid):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            reap()
            if not session_pids(sid):
                return
            time.sleep(0.05)
    left = session_pids(sid)
    if left:
        print(f"{tool}: processes of the run did not end: {left}", file=sys.stderr)
