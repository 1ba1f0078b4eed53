#!/usr/bin/env python3
"""Start-up of the real window against a bare WebKitGTK window showing the same page from the same scheme.

Both programs carry the same load probe (load_probe.cpp) and run inside the e2e harness's private network
namespace (loopback only, own Xvfb), each run with a fresh profile (cold: no cache, no local storage).
Per run: the time from starting the process to the page's load having finished, and the total PSS of the
program and its web processes right then. Then the asset handler's answer for the main bundle.

    python3 bench/startup/run.py [--build build] [--runs 7]
"""

import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import quorvane_e2e  # noqa: E402

GOAL = 1.3


def children_of() -> dict[int, list[int]]:
    tree: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        parent = int(stat.rsplit(")", 1)[1].split()[1])
        tree.setdefault(parent, []).append(int(entry))
    return tree


def process_tree(pid: int) -> list[int]:
    tree, found, todo = children_of(), [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(tree.get(current, []))
    return found


def pss_kib(pids: list[int]) -> int:
    total = 0
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(sandbox: quorvane_e2e.Sandbox, binary: Path, label: str) -> tuple[float, int, int]:
    home = sandbox.home(label)
    start = time.monotonic_ns()
    program = subprocess.Popen([str(binary)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=sandbox.environment(home), cwd=home)
    try:
        ready, _, _ = select.select([program.stdout], [], [], quorvane_e2e.STARTUP_LIMIT)
        line = program.stdout.readline() if ready else ""
        if not line.startswith("loaded "):
            raise RuntimeError(f"{binary.name} did not report a loaded page")
        loaded = int(line.split()[1])
        pids = process_tree(program.pid)
        memory = pss_kib(pids)
    finally:
        pids = process_tree(program.pid)
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        program.wait()
        quorvane_e2e.wait_until(lambda: not any(Path(f"/proc/{pid}").exists() for pid in pids), "the run to end")
    return (loaded - start) / 1e6, memory, len(pids)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()
    build = Path(options.build).resolve()
    programs = {"quorvane": build / "bench/startup/quorvane-startup-probe",
                "bare window": build / "bench/startup/bare-window-probe"}

    quorvane_e2e.enter_namespace()
    sandbox = quorvane_e2e.Sandbox()
    results: dict[str, list[tuple[float, int, int]]] = {name: [] for name in programs}
    try:
        for name, binary in programs.items():  # one warm-up each: the shared libraries into the page cache
            one_run(sandbox, binary, f"warm-{name}")
        for run in range(options.runs):
            for name, binary in (programs.items() if run % 2 == 0 else reversed(programs.items())):
                results[name].append(one_run(sandbox, binary, f"run-{run}-{name}"))
    finally:
        sandbox.close()

    print(f"cold start to page loaded, {options.runs} runs each, median (fresh profile per run):")
    medians = {}
    for name, runs in results.items():
        start = statistics.median(r[0] for r in runs)
        memory = statistics.median(r[1] for r in runs) / 1024
        medians[name] = (start, memory)
        print(f"  {name:12} {start:8.1f} ms  (min {min(r[0] for r in runs):.1f}, max {max(r[0] for r in runs):.1f})"
              f"  PSS {memory:7.1f} MiB in {runs[0][2]} processes")
    ratio = medians["quorvane"][0] / medians["bare window"][0]
    memory_ratio = medians["quorvane"][1] / medians["bare window"][1]
    verdict = "within" if ratio <= GOAL else "OUTSIDE"
    print(f"  ratio start {ratio:.2f}x ({verdict} the {GOAL}x goal), memory {memory_ratio:.2f}x")
    sys.stdout.flush()

    print("\nanswer to the main bundle's request (decompression included):")
    subprocess.run([str(build / "bench/startup/asset_request_bench"), "--benchmark_min_time=0.5"], check=True)


if __name__ == "__main__":
    main()
