#!/usr/bin/env python3
"""The latency page with large lists, in the real window (the e2e harness's automation build inside its
private network namespace: loopback only, own Xvfb, fresh profile per list).

Per list size: the time from the click that creates the page (which asks for the list at once) to the
list's first row in the page and to the frame that draws it, the web process's peak resident memory, and the CPU time (web process and program) per result over a window of a run whose
probes go to 127.x.y.z and are answered by an echo responder of its own after 1 to 20 ms, so results are
figures that move rows as a real run does. A size that exceeds the time limit or the memory ceiling is
stopped and reported as such.

    python3 bench/latency_page/run.py [--build build] [--sizes 1000,10000,100000] [--window 10]
                                      [--time-limit 120] [--memory-limit 6144]
"""

from __future__ import annotations

import argparse
import heapq
import json
import os
import signal
import socket
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import page_peers  # noqa: E402
import quorvane_e2e  # noqa: E402
import wire_capture  # noqa: E402  (found through page_peers' path)

ROWS = "table.n-data-table-table tbody tr.n-data-table-tr"
WARM_UP_RESULTS = 20
CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def address_of(index: int) -> str:
    return f"127.{(index >> 16) & 255}.{(index >> 8) & 255}.{index & 255 or 1}"


def echo_delay(address: str) -> float:
    """1 to 20 ms, spread over the addresses."""
    return (1 + int(address.rsplit(".", 1)[1]) * 7 % 20) / 1000


def write_list(path: Path, size: int) -> None:
    records = [{"name": f"server {i}", "IP": address_of(i), "delay": ""} for i in range(size)]
    path.write_text(json.dumps({"list": records}, ensure_ascii=False))


class DelayedEchoes:
    """Answers every IPv4 echo request on loopback after echo_delay(its destination), in place of the
    kernel (whose own answers are switched off in the namespace); counts the answers."""

    def __init__(self) -> None:
        Path("/proc/sys/net/ipv4/icmp_echo_ignore_all").write_text("1")
        self._listen = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
        self._listen.settimeout(0.002)
        self._send = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
        self.answered = 0
        self._due: list[tuple[float, int, bytes, str]] = []
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self) -> None:
        serial = 0
        while not self._stopped.is_set():
            try:
                echo = wire_capture.parse_echo(self._listen.recv(65536))
                if echo and echo.kind == "request":
                    serial += 1
                    heapq.heappush(self._due, (time.monotonic() + echo_delay(echo.destination), serial,
                                               wire_capture.reply_packet(echo), echo.source))
            except socket.timeout:
                pass
            now = time.monotonic()
            while self._due and self._due[0][0] <= now:
                _, _, packet, destination = heapq.heappop(self._due)
                self._send.sendto(packet, (destination, 0))
                self.answered += 1

    def close(self) -> None:
        self._stopped.set()
        self._thread.join()
        self._listen.close()
        self._send.close()
        Path("/proc/sys/net/ipv4/icmp_echo_ignore_all").write_text("0")


def processes_under(pid: int) -> dict[int, str]:
    """The process tree below `pid` (itself included): process id -> command name."""
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = Path(f"/proc/{entry}/stat").read_text()
            except OSError:
                continue
            children.setdefault(int(stat.rsplit(")", 1)[1].split()[1]), []).append(int(entry))
    found, todo = {}, [pid]
    while todo:
        current = todo.pop()
        try:
            found[current] = Path(f"/proc/{current}/comm").read_text().strip()
        except OSError:
            continue
        todo.extend(children.get(current, []))
    return found


def status_kib(pid: int, field: str) -> int:
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid: int) -> float:
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICK  # utime + stime of all its threads


class Watch:
    """Samples the web process's resident memory; ends the program when it passes the ceiling."""

    def __init__(self, program: int, ceiling_kib: int) -> None:
        self.program = program
        self.ceiling_kib = ceiling_kib
        self.web = self._find_web_process()
        self.peak_kib = 0
        self.over_ceiling = False
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._sample, daemon=True)
        self._thread.start()

    def _find_web_process(self) -> int:
        def found():
            return next((pid for pid, name in processes_under(self.program).items()
                         if name.startswith("WebKitWebProces")), None)
        return quorvane_e2e.wait_until(found, "the web process")

    def _sample(self) -> None:
        while not self._stopped.wait(0.05):
            resident = status_kib(self.web, "VmRSS")
            self.peak_kib = max(self.peak_kib, resident, status_kib(self.web, "VmHWM"))
            if resident > self.ceiling_kib and not self.over_ceiling:
                self.over_ceiling = True
                end_program(self.program)

    def cpu(self) -> float:
        return cpu_seconds(self.web) + cpu_seconds(self.program)

    def close(self) -> None:
        self._stopped.set()
        self._thread.join()


def end_program(program: int) -> None:
    for pid in processes_under(program):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# Stamps the click that leads to the page (the page requests the list when it is created), the first
# table row's arrival in the document and the end of the first frame after it (the rows drawn).
INSTALL_STAMPS = """
const rows = arguments[0];
window.__bench = { asked: null, inserted: null, drawn: null };
document.addEventListener('click', () => { window.__bench.asked ??= performance.now(); }, { capture: true, once: true });
new MutationObserver((_, observer) => {
  if (!document.querySelector(rows)) return;
  observer.disconnect();
  window.__bench.inserted = performance.now();
  requestAnimationFrame(() => setTimeout(() => { window.__bench.drawn = performance.now(); }));
}).observe(document.body, { childList: true, subtree: true });
"""


def poll(session, script: str, limit: float):
    """Like page_peers.wait_for, but a page that cannot answer (busy, or ended) gives None at the limit."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            value = session.execute(script)
            if value:
                return value
        except (quorvane_e2e.WebDriverError, OSError):
            pass
        time.sleep(0.05)
    return None


def measure(sandbox: quorvane_e2e.Sandbox, echoes: DelayedEchoes, size: int, options) -> dict:
    data = sandbox.root / f"data-{size}"
    data.mkdir()
    app = quorvane_e2e.App(sandbox, data, home=f"home-{size}")  # no list yet: the first request fails
    result = {"size": size}
    try:
        session = app.session
        page_peers.wait_for(session, "return [...document.querySelectorAll('.Toastify__toast')]"
                                     ".some((t) => t.textContent.includes('(os error 2)'));", "the failed first load's notice")
        write_list(data / "DnsList.json", size)
        program = int(app.pid_file.read_text())
        watch = Watch(program, options.memory_limit * 1024)
        try:
            page_peers.go_to(session, "关于")
            session.execute(INSTALL_STAMPS, ROWS)
            page_peers.go_to(session, "Dns测速")  # the page is created again and asks for the list again
            stamps = poll(session, "return window.__bench.drawn && window.__bench;", options.time_limit)
            if stamps is None:
                result["drawn"] = "over the memory ceiling" if watch.over_ceiling else f"> {options.time_limit:.0f} s"
                return result
            result["inserted"] = f"{stamps['inserted'] - stamps['asked']:.0f} ms"
            result["drawn"] = f"{stamps['drawn'] - stamps['asked']:.0f} ms"
            result["memory_drawn"] = watch.peak_kib

            answered_before = echoes.answered
            try:
                page_peers.click_css(session, "#start-test")
            except (quorvane_e2e.WebDriverError, OSError):
                result["per_result"] = "over the memory ceiling" if watch.over_ceiling else "the page did not answer"
                return result
            start = time.monotonic()
            while echoes.answered - answered_before < WARM_UP_RESULTS and time.monotonic() - start < options.time_limit:
                time.sleep(0.01)
            if echoes.answered - answered_before < WARM_UP_RESULTS:
                result["per_result"] = "no results" if not watch.over_ceiling else "over the memory ceiling"
                return result
            cpu_before, answered_before, start = watch.cpu(), echoes.answered, time.monotonic()
            time.sleep(options.window)
            cpu_after, answered_after, seconds = watch.cpu(), echoes.answered, time.monotonic() - start
            count = answered_after - answered_before
            if watch.over_ceiling:
                result["per_result"] = "over the memory ceiling"
            elif count:
                result["per_result"] = f"{(cpu_after - cpu_before) / count * 1000:.2f} ms"
                result["rate"] = f"{count / seconds:.0f}/s"
            result["memory"] = watch.peak_kib
        finally:
            watch.close()
    finally:
        end_program(int(app.pid_file.read_text()))
        app.quit_driver()
    return result


def cell(result: dict, key: str) -> str:
    value = result.get(key, "-")
    return f"{value / 1024:.0f} MiB" if isinstance(value, int) else value


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--window", type=float, default=10.0, help="seconds of the run to measure")
    parser.add_argument("--time-limit", type=float, default=120.0, help="seconds to wait for rows or results")
    parser.add_argument("--memory-limit", type=int, default=6144, help="MiB of the web process before it is stopped")
    options = parser.parse_args()
    os.environ.setdefault("QUORVANE_AUTOMATION_BIN", str(Path(options.build).resolve() / "src/quorvane-automation"))
    os.environ.setdefault("QUORVANE_BIN", str(Path(options.build).resolve() / "src/quorvane"))

    quorvane_e2e.enter_namespace()
    load_before = os.getloadavg()[0]
    sandbox = quorvane_e2e.Sandbox()
    echoes = DelayedEchoes()
    results = []
    try:
        for size in (int(s) for s in options.sizes.split(",")):
            results.append(measure(sandbox, echoes, size, options))
            print(f"  {size} records done", file=sys.stderr, flush=True)
    finally:
        echoes.close()
        sandbox.close()

    print(f"latency page: from the request for the list to its first row in the page and to the end of the"
          f" frame that draws it; the web process's peak resident memory once drawn and after {options.window:.0f} s"
          f" of a run; CPU time (web process + program) per result in that window. Load average"
          f" {load_before:.1f} at start, {os.getloadavg()[0]:.1f} at end, {os.cpu_count()} cores.")
    print(f"  {'records':>8} {'row in page':>12} {'drawn':>24} {'peak RSS drawn':>15} {'peak RSS run':>13}"
          f" {'CPU/result':>24} {'results':>8}")
    for r in results:
        print(f"  {r['size']:>8} {cell(r, 'inserted'):>12} {cell(r, 'drawn'):>24} {cell(r, 'memory_drawn'):>15}"
              f" {cell(r, 'memory'):>13} {cell(r, 'per_result'):>24} {cell(r, 'rate'):>8}")


if __name__ == "__main__":
    main()
