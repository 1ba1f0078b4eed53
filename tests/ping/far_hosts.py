"""Emulated far hosts for measuring the latency probe against the wire, Python 3 standard library only.

Inside a private network namespace (`enter_private_net`), a TUN device carries the probes to a responder
process of ours, which answers each echo request after the delay set for its host. The same process reads
the device through a packet socket with kernel receive timestamps, as tcpdump does: the instant each
request left and each reply arrived, both from the kernel's clock. That capture is the truth a figure is
held against; the responder's own lateness only moves the truth, never the judgement.

The responder aims each round trip at the host's delay plus a fraction of a millisecond spread over
[0.05, 0.85] ms, so round trips cover most of the millisecond (an upward bias of the probe shows as figures
one too high) while staying clear of its ends by more than the few microseconds a sound probe can be off
(its clock read just before the send, the capture's stamp inside it). When the responder wakes too late
for that (a busy machine), it holds the reply back to the next clear stretch rather than send it next to a
boundary.

Needs root (namespaces, /dev/net/tun, packet sockets)."""

from __future__ import annotations

import fcntl
import ipaddress
import json
import math
import os
import selectors
import stat
import struct
import subprocess
import sys
import time
from dataclasses import dataclass, field

import wire_capture

NAMESPACE_MARK = "QUORVANE_FAR_HOSTS_IN_NAMESPACE"
DEVICE = "far0"
OWN_V4 = "10.77.0.1"
OWN_V6 = "fd77::1"

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000

# Where in its millisecond a round trip may end, in ns: clear of the boundaries by more than a sound
# probe's error, with room above for the few microseconds from the responder's clock read to the reply.
CLEAR_OF_BOUNDARIES = (50_000, 900_000)

SOCKET_KINDS = {"ping": "0 2147483647", "raw": "1 0"}  # ping_group_range that grants or refuses ping sockets


def enter_private_net() -> None:
    """Re-executes this process once inside a fresh network namespace with loopback up."""
    if os.environ.get(NAMESPACE_MARK) != "1":
        os.environ[NAMESPACE_MARK] = "1"
        os.execvp("unshare", ["unshare", "--net", sys.executable, *sys.argv])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def use_socket_kind(kind: str) -> None:
    """ping: every group may open ICMP datagram sockets; raw: none may, so probes fall back to SOCK_RAW."""
    with open("/proc/sys/net/ipv4/ping_group_range", "w") as setting:
        setting.write(SOCKET_KINDS[kind])


def hosts_at(delay_ms: int, count: int, v6_every: int = 0) -> list[str]:
    """`count` host addresses with the given delay; every `v6_every`-th one IPv6 (never when 0)."""
    hosts = []
    for n in range(1, count + 1):
        if v6_every and n % v6_every == 0:
            hosts.append(f"fd77::{delay_ms}:{n}")
        else:
            hosts.append(f"10.77.{delay_ms}.{n}")
    return hosts


@dataclass
class HostPlan:
    """The emulated hosts of a measurement: per delay one IPv4 and one IPv6 host for probes one at a time,
    and `concurrent_per_delay` hosts (every fourth IPv6) for probes all at once, one per host."""

    delays_ms: tuple[int, ...]
    concurrent_per_delay: int
    sequential: dict[int, list[str]] = field(init=False)
    concurrent: list[str] = field(init=False)
    delays: dict[str, int] = field(init=False)  # every host's delay

    def __post_init__(self) -> None:
        self.sequential = {d: hosts_at(d, 2, v6_every=2) for d in self.delays_ms}
        self.concurrent, self.delays = [], {}
        for d in self.delays_ms:
            batch = hosts_at(d, self.concurrent_per_delay, v6_every=4)
            self.concurrent += batch
            self.delays |= dict.fromkeys(self.sequential[d] + batch, d)

    def one_at_a_time_order(self, probes_per_delay: dict[int, int]) -> list[str]:
        return [self.sequential[d][i % 2] for d, count in probes_per_delay.items() for i in range(count)]


@dataclass
class Crossing:
    """One echo request and its reply as the capture saw them (kernel clock, nanoseconds)."""

    host: str
    identifier: int
    sequence: int
    sent: int
    replied: int | None
    requests: int = 1  # requests seen with this key; more than one makes the match ambiguous

    @property
    def round_trip_ms(self) -> float | None:
        return None if self.replied is None else (self.replied - self.sent) / 1e6


class FarHosts:
    """The TUN device, its addresses and routes, and the responder process. Use inside the namespace."""

    def __init__(self, delays: dict[str, int], spreads: dict[str, int] | None = None) -> None:
        """`spreads`: hosts whose every request is answered that many ms later than the one before, so
        probes of one host all in flight at once each have a round trip of their own."""
        if os.environ.get(NAMESPACE_MARK) != "1":
            raise RuntimeError("far hosts outside the private network namespace")
        self.delays = {str(ipaddress.ip_address(host)): delay for host, delay in delays.items()}
        spreads = {str(ipaddress.ip_address(host)): step for host, step in (spreads or {}).items()}
        self._process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "respond",
                                          json.dumps(self.delays), json.dumps(spreads)],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self._process.stdout.readline().strip() != "ready":
            raise RuntimeError("the responder did not start")
        for command in (["ip", "link", "set", DEVICE, "txqueuelen", "4096", "up"],
                        ["ip", "addr", "add", f"{OWN_V4}/16", "dev", DEVICE],
                        ["ip", "-6", "addr", "add", f"{OWN_V6}/64", "dev", DEVICE, "nodad"]):
            subprocess.run(command, check=True)

    def crossings(self, keep: bool = False) -> dict[str, list[Crossing]]:
        """Everything captured since the last call, by host, in the order the requests left; with `keep`,
        a look that leaves it all for the next call."""
        self._process.stdin.write("peek\n" if keep else "collect\n")
        self._process.stdin.flush()
        answer = json.loads(self._process.stdout.readline())
        if answer["dropped"]:
            raise RuntimeError(f"the capture dropped {answer['dropped']} packets")
        by_host: dict[str, list[Crossing]] = {}
        for record in answer["crossings"]:
            crossing = Crossing(**record)
            by_host.setdefault(crossing.host, []).append(crossing)
        return by_host

    def close(self) -> None:
        if self._process.poll() is None:
            self._process.stdin.close()
            self._process.wait(timeout=10)

    def __enter__(self) -> "FarHosts":
        return self

    def __exit__(self, *_) -> None:
        self.close()


# ---------------------------------------------------------------------------------------------------
# Probing through quorvane-driver and judging the figures.


@dataclass
class Probe:
    host: str
    ok: bool
    value: object  # milliseconds, or the error text


class Driver:
    """quorvane-driver with a pipe on each side: one posted text per line, one reply per line."""

    def __init__(self, path: str, environment: dict[str, str] | None = None) -> None:
        """`environment`: variables added to this process's for the driver (a preloaded shim's knobs)."""
        self._process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                         bufsize=1, env={**os.environ, **(environment or {})})
        self._next_id = 1

    def signal(self, number: int) -> None:
        """Sends the signal to the driver and to every process it started (the probe helper)."""
        def descendants(pid: int) -> list[int]:
            found = []
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as children:
                    for child in map(int, children.read().split()):
                        found += [child, *descendants(child)]
            return found
        for pid in [self._process.pid, *descendants(self._process.pid)]:
            os.kill(pid, number)

    def post(self, hosts: list[str]) -> dict[int, int]:
        """Posts one "pings" per host at once; the reply ids, each with its host's index, for replies()."""
        ids = {}
        lines = []
        for host in hosts:
            callback, error = self._next_id, self._next_id + 1
            self._next_id += 2
            ids[callback] = ids[error] = len(lines)
            lines.append(json.dumps({"cmd": "pings", "callback": callback, "error": error, "address": host}))
        self._process.stdin.write("\n".join(lines) + "\n")
        self._process.stdin.flush()
        return ids

    def probe_all(self, hosts: list[str]) -> list[Probe]:
        """Posts one "pings" per host at once and waits for all replies."""
        return self.replies(hosts, self.post(hosts))

    def replies(self, hosts: list[str], ids: dict[int, int]) -> list[Probe]:
        """Waits for the replies to what post() sent for `hosts`."""
        results: list[Probe | None] = [None] * len(hosts)
        for _ in hosts:
            line = self._process.stdout.readline()
            if not line:
                raise RuntimeError("the driver ended before it replied")
            reply = json.loads(line)
            index = ids[reply["id"]]
            results[index] = Probe(hosts[index], reply["ok"], reply["value"])
        return results

    def close(self) -> None:
        self._process.stdin.close()
        self._process.stdout.close()
        if self._process.wait(timeout=10) != 0:
            raise RuntimeError(f"the driver ended with status {self._process.returncode}")

    def __enter__(self) -> "Driver":
        return self

    def __exit__(self, *_) -> None:
        self.close()


@dataclass
class Judged:
    host: str
    delay_ms: int
    truth_ms: float | None  # the captured round trip; None when no reply crossed the wire
    figure: int | None  # the probe's milliseconds; None for an error reply
    error_text: str | None = None

    @property
    def off(self) -> float:
        """The figure minus trunc(truth): 0 when exact; infinite for a reply where the wire had none or the
        other way round."""
        if self.truth_ms is None or self.figure is None:
            return 0 if self.truth_ms is None and self.figure is None else math.inf
        return self.figure - math.floor(self.truth_ms)


def judge(probes: list[Probe], crossings: dict[str, list[Crossing]], delays: dict[str, int]) -> list[Judged]:
    """Each probe against the one crossing of its host in the same batch (one probe per host per batch)."""
    judged = []
    for probe in probes:
        host = str(ipaddress.ip_address(probe.host))
        seen = crossings.get(host, [])
        if len(seen) != 1 or seen[0].requests != 1:
            raise RuntimeError(f"expected one request to {host} on the wire, saw {len(seen)}")
        figure = probe.value if probe.ok else None
        judged.append(Judged(host, delays[host], seen[0].round_trip_ms, figure, None if probe.ok else probe.value))
    return judged


def one_at_a_time(driver: Driver, hosts: FarHosts, order: list[str]) -> list[Judged]:
    """What the page does: the next probe only once the last one has been answered."""
    judged = []
    for host in order:
        judged += judge(driver.probe_all([host]), hosts.crossings(), hosts.delays)
    return judged


def all_at_once(driver: Driver, hosts: FarHosts, order: list[str], rounds: int) -> list[Judged]:
    """`rounds` batches, each one probe per listed host, all posted at once."""
    judged = []
    for _ in range(rounds):
        judged += judge(driver.probe_all(order), hosts.crossings(), hosts.delays)
    return judged


@dataclass
class Summary:
    count: int = 0
    exact: int = 0
    worst: float = 0
    total_off: float = 0
    misses: list[Judged] = field(default_factory=list)

    def add(self, item: Judged) -> None:
        self.count += 1
        self.total_off += abs(item.off)
        self.worst = max(self.worst, abs(item.off))
        if item.off == 0:
            self.exact += 1
        else:
            self.misses.append(item)

    @property
    def exact_share(self) -> float:
        return self.exact / self.count if self.count else 0.0

    @property
    def mean_off(self) -> float:
        """The mean of |figure - trunc(truth)|, in ms."""
        return self.total_off / self.count if self.count else 0.0


def summarize(judged: list[Judged]) -> dict[int, Summary]:
    """By delay, plus the whole under the key -1."""
    summaries: dict[int, Summary] = {}
    for item in judged:
        for key in (item.delay_ms, -1):
            summaries.setdefault(key, Summary()).add(item)
    return summaries


def describe(summaries: dict[int, Summary]) -> str:
    lines = []
    for key in sorted(summaries, key=lambda k: (k < 0, k)):
        s = summaries[key]
        name = "all" if key < 0 else f"{key} ms hosts"
        lines.append(f"{name:>13}: {s.count:4d} probes, {100 * s.exact_share:6.2f} % exact, "
                     f"mean |error| {s.mean_off:.3f} ms, worst {s.worst:g} ms")
        for miss in s.misses[:8] if key < 0 else []:
            truth = "no reply" if miss.truth_ms is None else f"{miss.truth_ms:.3f} ms"
            shown = miss.error_text if miss.figure is None else f"{miss.figure} ms"
            lines.append(f"{'':15}{miss.host}: wire {truth}, probe {shown}")
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------------
# The responder process: `far_hosts.py respond DELAYS_JSON`. Owns the TUN device (it lives as long as
# the process), answers echo requests, records crossings and hands them over on "collect".


def _respond(delays: dict[str, int], spreads: dict[str, int]) -> None:
    if not os.path.exists("/dev/net/tun"):  # a bare /dev (some containers): the node is well known
        os.makedirs("/dev/net", exist_ok=True)
        os.mknod("/dev/net/tun", stat.S_IFCHR | 0o600, os.makedev(10, 200))
    tun = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(tun, TUNSETIFF, struct.pack("16sH", DEVICE.encode(), IFF_TUN | IFF_NO_PI))
    os.set_blocking(tun, False)
    capture = wire_capture.open_capture(DEVICE)
    capture.setblocking(False)
    os.set_blocking(sys.stdin.fileno(), True)
    print("ready", flush=True)

    log = wire_capture.CrossingLog(delays)
    replies_due: list[tuple[int, int, int, bytes]] = []  # (due, serial, request sent, packet), sorted by due
    aims = {host: index for index, host in enumerate(delays)}  # a per-host start, so batches spread too
    requests_seen = dict.fromkeys(delays, 0)
    serial = 0
    dropped = 0
    golden = (math.sqrt(5) - 1) / 2
    selector = selectors.DefaultSelector()
    selector.register(capture, selectors.EVENT_READ, "capture")
    selector.register(tun, selectors.EVENT_READ, "tun")
    selector.register(sys.stdin, selectors.EVENT_READ, "control")

    def read_capture() -> None:
        nonlocal serial
        while True:
            try:
                received = wire_capture.receive_stamped(capture)
            except BlockingIOError:
                return
            if received is None or not log.note(*received):
                continue
            request, instant, _ = received
            # The aim only spreads the round trips over the millisecond; the capture is the truth.
            low, high = (bound / 1e6 for bound in CLEAR_OF_BOUNDARIES)
            fraction = low + (high - low - 0.05) * ((aims[request.destination] * golden) % 1)
            aims[request.destination] += 1
            serial += 1
            spread = spreads.get(request.destination, 0) * requests_seen[request.destination]
            requests_seen[request.destination] += 1
            due = instant + int((delays[request.destination] + spread + fraction) * 1e6)
            replies_due.append((due, serial, instant, wire_capture.reply_packet(request)))
            replies_due.sort()

    def drain_tun() -> None:
        while True:
            try:
                os.read(tun, 65535)  # the capture has seen these already
            except BlockingIOError:
                return

    while True:
        while replies_due and replies_due[0][0] <= (now := time.clock_gettime_ns(time.CLOCK_REALTIME)):
            # (CLOCK_REALTIME: the clock of the kernel's packet stamps; read afresh for every reply)
            due, number, sent, packet = replies_due.pop(0)
            # A late wake-up must not land a round trip next to a millisecond boundary: wait for the
            # next stretch of the millisecond that is clear of it.
            fraction = (now - sent) % 1_000_000
            if CLEAR_OF_BOUNDARIES[0] <= fraction < CLEAR_OF_BOUNDARIES[1]:
                os.write(tun, packet)
            else:
                replies_due.append((now + (CLEAR_OF_BOUNDARIES[0] - fraction) % 1_000_000, number, sent, packet))
                replies_due.sort()
        now = time.clock_gettime_ns(time.CLOCK_REALTIME)
        if replies_due:
            # Sleep until a millisecond before the next reply is due, then spin for precision.
            gap = (replies_due[0][0] - now) / 1e9
            timeout = gap - 0.001 if gap > 0.0015 else 0
        else:
            timeout = None
        events = {key.data for key, _ in selector.select(timeout)}
        if "capture" in events:
            read_capture()
        if "tun" in events:
            drain_tun()
        if "control" in events:
            command = sys.stdin.readline().strip()
            if not command:
                return
            read_capture()  # a reply the probe has seen is in the capture's queue already
            dropped += wire_capture.dropped_packets(capture)
            crossings = log.take() if command == "collect" else [dict(r) for r in log.records.values()]
            print(json.dumps({"crossings": crossings, "dropped": dropped}), flush=True)


if __name__ == "__main__" and sys.argv[1:2] == ["respond"]:
    _respond(json.loads(sys.argv[2]), json.loads(sys.argv[3]))
