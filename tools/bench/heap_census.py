#!/usr/bin/env python3
"""Census of a process's C-library heap: its live chunks counted by what they start with.

The web process allocates through the C library (the shell starts it with Malloc=1), so WebKit's
objects lie in the main arena's heap as chunks of their own. An object with virtual functions
starts with its class's vtable, a pointer into the library that defines the class; chunks are
counted by that pointer (as library+offset, stable across runs of the same build) and by size.
Two censuses some minutes apart then show which kinds of object pile up while the page idles,
even without debugging symbols to name them.

Reading the heap through /proc/<pid>/mem needs the right to trace the process (its ancestor, or
root), and touches every page of the heap: the pages the process had given back come back as
resident until its next trim, so a census is taken just after a memory sample, not before one.

As a program: heap_census.py PID [SECONDS] takes one census, or two SECONDS apart and prints
what grew.
"""

from __future__ import annotations

import collections
import struct
import sys
import time
from dataclasses import dataclass, field

CHUNK_HEADER = 16  # prev_size and size; the user's bytes start after them
PREV_INUSE = 1
SIZE_BITS = 7


@dataclass
class Census:
    live_bytes: int = 0
    free_bytes: int = 0
    chunks: int = 0
    # (what the chunk starts with, chunk size) -> live chunks
    kinds: collections.Counter = field(default_factory=collections.Counter)


def _maps(pid: int) -> tuple[tuple[int, int] | None, list[tuple[int, int, int, str]]]:
    heap = None
    libs: list[tuple[int, int, int, str]] = []
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 6:
                continue
            lo, hi = (int(x, 16) for x in parts[0].split("-"))
            if parts[5] == "[heap]":
                heap = (lo, hi)
            elif parts[5].startswith("/") and ".so" in parts[5]:
                libs.append((lo, hi, int(parts[2], 16), parts[5].rsplit("/", 1)[-1]))
    return heap, libs


def walk(data: bytes) -> list[tuple[int, int, bool]]:
    """The chunks of a main-arena heap image: (offset, size, in use). A chunk is in use when the
    chunk after it says so (its PREV_INUSE bit); the top chunk counts as free."""
    chunks: list[tuple[int, int, int]] = []
    off = 0
    while off + CHUNK_HEADER <= len(data):
        raw = struct.unpack_from("<Q", data, off + 8)[0]
        size = raw & ~SIZE_BITS
        if size < CHUNK_HEADER or off + size > len(data):
            break
        chunks.append((off, size, raw & PREV_INUSE))
        off += size
    out = []
    for i, (off, size, _) in enumerate(chunks):
        used = i + 1 < len(chunks) and bool(chunks[i + 1][2])
        out.append((off, size, used))
    return out


def take(pid: int) -> Census | None:
    """One census of the process's main heap; None when it has none or it cannot be read."""
    try:
        heap, libs = _maps(pid)
        if heap is None:
            return None
        with open(f"/proc/{pid}/mem", "rb", 0) as mem:
            mem.seek(heap[0])
            data = mem.read(heap[1] - heap[0])
    except (OSError, ValueError):
        return None

    def label(q: int) -> str | None:
        for lo, hi, off, name in libs:
            if lo <= q < hi:
                return f"{name}+{q - lo + off:#x}"
        return None

    census = Census()
    names: dict[int, str | None] = {}
    for off, size, used in walk(data):
        census.chunks += 1
        if not used:
            census.free_bytes += size
            continue
        census.live_bytes += size
        first = struct.unpack_from("<Q", data, off + CHUNK_HEADER)[0] if off + CHUNK_HEADER + 8 <= len(data) else 0
        if first not in names:
            names[first] = label(first)
        census.kinds[(names[first] or "data", size)] += 1
    return census


def print_growth(title: str, before: Census, after: Census, rows: int = 12) -> None:
    """The live heap then and now, and the kinds of chunk that grew the most in bytes."""
    mib = 1 << 20
    print(f"{title}: live heap {before.live_bytes / mib:.1f} -> {after.live_bytes / mib:.1f} MiB "
          f"({(after.live_bytes - before.live_bytes) / mib:+.2f}), free in the heap "
          f"{before.free_bytes / mib:.1f} -> {after.free_bytes / mib:.1f} MiB")
    grown = []
    for key in set(before.kinds) | set(after.kinds):
        d = after.kinds[key] - before.kinds[key]
        if d > 0:
            grown.append((d * key[1], d, key))
    grown.sort(reverse=True)
    print("  grew most (bytes, chunks, chunk size, first word: a vtable names a class):")
    for bytes_, d, (kind, size) in grown[:rows]:
        print(f"  {bytes_ / 1024:+9.0f} KiB {d:+7d} x {size:6d}  {kind}  (now {after.kinds[(kind, size)]})")


def main() -> int:
    if len(sys.argv) < 2:
        print("usage: heap_census.py PID [SECONDS]", file=sys.stderr)
        return 2
    pid = int(sys.argv[1])
    first = take(pid)
    if first is None:
        print(f"heap_census: the heap of {pid} cannot be read", file=sys.stderr)
        return 1
    if len(sys.argv) < 3:
        print_growth("census", Census(), first)
        return 0
    time.sleep(float(sys.argv[2]))
    second = take(pid)
    if second is None:
        print(f"heap_census: the heap of {pid} cannot be read any more", file=sys.stderr)
        return 1
    print_growth(f"over {sys.argv[2]} s", first, second)
    return 0


if __name__ == "__main__":
    sys.exit(main())
