"""Emulated far hosts for measuring the latency probe against the wire, Python 3 standard library only.

Inside a private network namespace (`enter_private_net`), a TUN device carries the probes to a responder
process of ours, which answers each echo request after the delay set for its host. The same process reads
the device through a packet socket with kernel receive timestamps, as tcpdump does: the instant each
request left and each reply arrived, both from the kernel's clock. That capture is the truth a figure is
held against; the responder's own lateness only moves the truth, never the judgement.

The responder aims each round trip at the host's delay plus a fraction of a millisecond spread over
[0.05, 0.85] ms, so round trips cover most of the millisecond (an upward bias of the probe shows as figures
one too high) while staying clear of its ends by more than the few microseconds a sound probe can be off
(its clock read just before the send, the capture's stamp inside it). The top end leaves room for the
responder's own lateness, which pushes round trips up by some tens of microseconds on a busy machine.

Needs root (namespaces, /dev/net/tun, packet sockets)."""

from __future__ import annotations

import errno
import fcntl
import ipaddress
import json
import math
import os
import selectors
import socket
import struct
import subprocess
import sys
import time
from dataclasses import dataclass, field

NAMESPACE_MARK = "QUORVANE_FAR_HOSTS_IN_NAMESPACE"
DEVICE = "far0"
OWN_V4 = "10.77.0.1"
OWN_V6 = "fd77::1"

# Linux constants the socket module does not export.
TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000
ETH_P_ALL = 0x0003
SO_TIMESTAMPNS = 35
SO_RCVBUFFORCE = 33
PACKET_HOST = 0
PACKET_OUTGOING = 4
SOL_PACKET = 263
PACKET_STATISTICS = 6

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

    def __init__(self, delays: dict[str, int]) -> None:
        if os.environ.get(NAMESPACE_MARK) != "1":
            raise RuntimeError("far hosts outside the private network namespace")
        self.delays = {str(ipaddress.ip_address(host)): delay for host, delay in delays.items()}
        self._process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "respond",
                                          json.dumps(self.delays)],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self._process.stdout.readline().strip() != "ready":
            raise RuntimeError("the responder did not start")
        for command in (["ip", "link", "set", DEVICE, "txqueuelen", "4096", "up"],
                        ["ip", "addr", "add", f"{OWN_V4}/16", "dev", DEVICE],
                        ["ip", "-6", "addr", "add", f"{OWN_V6}/64", "dev", DEVICE, "nodad"]):
            subprocess.run(command, check=True)

    def crossings(self) -> dict[str, list[Crossing]]:
        """Everything captured since the last call, by host, in the order the requests left."""
        self._process.stdin.write("collect\n")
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

    def __init__(self, path: str) -> None:
        self._process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                         bufsize=1)
        self._next_id = 1

    def probe_all(self, hosts: list[str]) -> list[Probe]:
        """Posts one "pings" per host at once and waits for all replies."""
        ids = {}
        lines = []
        for host in hosts:
            callback, error = self._next_id, self._next_id + 1
            self._next_id += 2
            ids[callback] = ids[error] = len(lines)
            lines.append(json.dumps({"cmd": "pings", "callback": callback, "error": error, "address": host}))
        self._process.stdin.write("\n".join(lines) + "\n")
        self._process.stdin.flush()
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
        self.total_off += item.off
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
                     f"mean error {s.mean_off:+.3f} ms, worst {s.worst:g} ms")
        for miss in s.misses[:8] if key < 0 else []:
            truth = "no reply" if miss.truth_ms is None else f"{miss.truth_ms:.3f} ms"
            shown = miss.error_text if miss.figure is None else f"{miss.figure} ms"
            lines.append(f"{'':15}{miss.host}: wire {truth}, probe {shown}")
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------------
# The responder process: `far_hosts.py respond DELAYS_JSON`. Owns the TUN device (it lives as long as
# the process), answers echo requests, records crossings and hands them over on "collect".


def _checksum(data: bytes) -> int:
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def _echo(packet: bytes):
    """(version, source, destination, type, identifier, sequence, ICMP message) of an echo request or
    reply; None for anything else."""
    if packet and packet[0] >> 4 == 4 and len(packet) >= 20 and packet[9] == socket.IPPROTO_ICMP:
        header = (packet[0] & 0x0F) * 4
        message = packet[header:struct.unpack("!H", packet[2:4])[0]]
        kinds = {8: "request", 0: "reply"}
        source, destination = socket.inet_ntop(socket.AF_INET, packet[12:16]), socket.inet_ntop(socket.AF_INET, packet[16:20])
    elif packet and packet[0] >> 4 == 6 and len(packet) >= 40 and packet[6] == socket.IPPROTO_ICMPV6:
        message = packet[40:]
        kinds = {128: "request", 129: "reply"}
        source, destination = socket.inet_ntop(socket.AF_INET6, packet[8:24]), socket.inet_ntop(socket.AF_INET6, packet[24:40])
    else:
        return None
    if len(message) < 8 or message[0] not in kinds:
        return None
    identifier, sequence = struct.unpack("!HH", message[4:8])
    return packet[0] >> 4, source, destination, kinds[message[0]], identifier, sequence, message


def _reply_packet(version: int, host: str, asker: str, request: bytes) -> bytes:
    message = bytearray(request)
    message[2:4] = b"\0\0"
    if version == 4:
        message[0] = 0
        message[2:4] = struct.pack("!H", _checksum(bytes(message)))
        header = bytearray(struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(message), 0, 0, 64, socket.IPPROTO_ICMP,
                                       0, socket.inet_pton(socket.AF_INET, host),
                                       socket.inet_pton(socket.AF_INET, asker)))
        header[10:12] = struct.pack("!H", _checksum(bytes(header)))
        return bytes(header) + bytes(message)
    message[0] = 129
    source, destination = socket.inet_pton(socket.AF_INET6, host), socket.inet_pton(socket.AF_INET6, asker)
    pseudo = source + destination + struct.pack("!I3xB", len(message), socket.IPPROTO_ICMPV6)
    message[2:4] = struct.pack("!H", _checksum(pseudo + bytes(message)))
    header = struct.pack("!IHBB", 0x60000000, len(message), socket.IPPROTO_ICMPV6, 64) + source + destination
    return header + bytes(message)


def _respond(delays: dict[str, int]) -> None:
    tun = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(tun, TUNSETIFF, struct.pack("16sH", DEVICE.encode(), IFF_TUN | IFF_NO_PI))
    os.set_blocking(tun, False)
    wire = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_ALL))
    wire.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    wire.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 16 << 20)
    wire.bind((DEVICE, ETH_P_ALL))
    wire.setblocking(False)
    os.set_blocking(sys.stdin.fileno(), True)
    print("ready", flush=True)

    crossings: dict[tuple, dict] = {}  # (host, identifier, sequence) -> record, in order of the requests
    replies_due: list[tuple[int, int, bytes]] = []  # (due, serial, packet), kept sorted by due
    aims = {host: index for index, host in enumerate(delays)}  # a per-host start, so batches spread too
    serial = 0
    dropped = 0
    golden = (math.sqrt(5) - 1) / 2
    selector = selectors.DefaultSelector()
    selector.register(wire, selectors.EVENT_READ, "wire")
    selector.register(tun, selectors.EVENT_READ, "tun")
    selector.register(sys.stdin, selectors.EVENT_READ, "control")

    def read_wire() -> None:
        nonlocal serial
        while True:
            try:
                packet, ancillary, _, address = wire.recvmsg(65535, socket.CMSG_SPACE(16))
            except BlockingIOError:
                return
            except OSError as error:
                if error.errno == errno.ENETDOWN:
                    continue  # reported once: the socket was bound before the device came up
                raise
            stamp = next((struct.unpack("qq", data[:16]) for level, kind, data in ancillary
                          if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS), None)
            echo = _echo(packet)
            if stamp is None or echo is None:
                continue
            instant = stamp[0] * 1_000_000_000 + stamp[1]
            version, source, destination, kind, identifier, sequence, message = echo
            if kind == "request" and address[2] == PACKET_OUTGOING and destination in delays:
                key = (destination, identifier, sequence)
                if key in crossings:
                    crossings[key]["requests"] += 1
                    continue
                crossings[key] = {"host": destination, "identifier": identifier, "sequence": sequence,
                                  "sent": instant, "replied": None, "requests": 1}
                # The aim only spreads the round trips over the millisecond; the capture is the truth.
                fraction = 0.05 + 0.8 * ((aims[destination] * golden) % 1)
                aims[destination] += 1
                due = instant + int((delays[destination] + fraction) * 1e6)
                serial += 1
                replies_due.append((due, serial, _reply_packet(version, destination, source, message)))
                replies_due.sort()
            elif kind == "reply" and address[2] == PACKET_HOST and source in delays:
                record = crossings.get((source, identifier, sequence))
                if record is not None and record["replied"] is None:
                    record["replied"] = instant

    def drain_tun() -> None:
        while True:
            try:
                os.read(tun, 65535)  # the capture has seen these already
            except BlockingIOError:
                return

    while True:
        now = time.clock_gettime_ns(time.CLOCK_REALTIME)  # the clock of the kernel's receive stamps
        while replies_due and replies_due[0][0] <= now:
            os.write(tun, replies_due.pop(0)[2])
        if replies_due:
            # Sleep until a millisecond before the next reply is due, then spin for precision.
            gap = (replies_due[0][0] - now) / 1e9
            timeout = gap - 0.001 if gap > 0.0015 else 0
        else:
            timeout = None
        events = {key.data for key, _ in selector.select(timeout)}
        if "wire" in events:
            read_wire()
        if "tun" in events:
            drain_tun()
        if "control" in events:
            command = sys.stdin.readline()
            if not command:
                return
            read_wire()  # a reply the probe has seen is in the capture's queue already
            statistics = wire.getsockopt(SOL_PACKET, PACKET_STATISTICS, 8)
            dropped += struct.unpack("II", statistics)[1]
            print(json.dumps({"crossings": list(crossings.values()), "dropped": dropped}), flush=True)
            crossings.clear()


if __name__ == "__main__" and sys.argv[1:2] == ["respond"]:
    _respond(json.loads(sys.argv[2]))
