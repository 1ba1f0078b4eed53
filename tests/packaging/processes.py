"""A running process as the tests read it: from /proc, the capability sets of each of its threads (the
status line of the process is only its first thread's), the processes below it and what it has mapped;
from its standard output, the lines it has written so far."""

from __future__ import annotations

import os
import select
import subprocess
import time
from pathlib import Path

CAP_NET_RAW = 13
SETS = ("CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb")
HELD = ("CapPrm", "CapEff", "CapInh", "CapAmb")  # all but the bounding set, which grants nothing by itself


def thread_capabilities(pid: int) -> dict[int, dict[str, int]]:
    """thread id -> its capability sets as bit masks; a thread that ends while they are read is left out."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            status = (task / "status").read_text()
        except (FileNotFoundError, ProcessLookupError):
            continue
        threads[int(task.name)] = {key: int(value, 16) for key, value in
                                   (line.split(":\t") for line in status.splitlines() if line.startswith(SETS))}
    return threads


def threads_holding(pid: int, capabilities: int = ~0, sets: tuple[str, ...] = HELD) -> dict[int, dict[str, int]]:
    """The threads of the process that hold any of `capabilities` (a bit mask; by default every one) in any of
    `sets`, with all their sets."""
    return {thread: held for thread, held in thread_capabilities(pid).items()
            if any(held[name] & capabilities for name in sets)}


def descendants(pid: int) -> list[int]:
    """The processes below `pid`; a thread or process that ends while they are listed is left out."""
    children = []
    try:
        for task in Path(f"/proc/{pid}/task").iterdir():
            try:
                children += [int(c) for c in (task / "children").read_text().split()]
            except FileNotFoundError:
                continue
    except FileNotFoundError:
        return []
    return [d for child in children for d in (child, *descendants(child))]


def maps_library(pid: int, name: str) -> bool:
    """Whether the process has a file mapped whose name starts with `name` (e.g. "libgtk-3.so")."""
    return any(Path(line.split()[-1]).name.startswith(name)
               for line in Path(f"/proc/{pid}/maps").read_text().splitlines() if len(line.split()) >= 6)


def executable(pid: int) -> Path:
    return Path(f"/proc/{pid}/exe").resolve()


def read_lines(process: subprocess.Popen, count: int, limit: float) -> list[str]:
    """The first `count` lines the process writes on its standard output (a pipe), fewer if it closes the
    pipe or `limit` seconds pass first; the pipe is read unbuffered, so select sees every line."""
    lines, pending = [], b""
    deadline = time.monotonic() + limit
    while len(lines) < count and select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))[0]:
        chunk = os.read(process.stdout.fileno(), 4096)
        if not chunk:
            break
        *complete, pending = (pending + chunk).split(b"\n")
        lines += [line.decode() for line in complete]
    return lines
