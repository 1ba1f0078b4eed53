"""Echo requests and replies as they cross an interface, timed by the kernel: a packet socket with
SO_TIMESTAMPNS (as tcpdump does), the echo fields of what it reads, and replies built from requests.
Python 3 standard library only; needs root (packet sockets)."""

from __future__ import annotations

import errno
import socket
import struct
from typing import NamedTuple

# Linux constants the socket module does not export.
ETH_P_ALL = 0x0003
SO_TIMESTAMPNS = 35
SO_RCVBUFFORCE = 33
SOL_PACKET = 263
PACKET_STATISTICS = 6
PACKET_HOST = 0  # arrived for this machine
PACKET_OUTGOING = 4  # left through the interface


def checksum(data: bytes) -> int:
    """The Internet checksum (RFC 1071)."""
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


class Echo(NamedTuple):
    version: int
    source: str
    destination: str
    kind: str  # "request" or "reply"
    identifier: int
    sequence: int
    message: bytes  # the whole ICMP or ICMPv6 message


def parse_echo(packet: bytes) -> Echo | None:
    """The echo request or reply in an IPv4 or IPv6 packet (no extension headers); None for anything else."""
    if len(packet) >= 20 and packet[0] >> 4 == 4 and packet[9] == socket.IPPROTO_ICMP:
        family, kinds = socket.AF_INET, {8: "request", 0: "reply"}
        addresses = packet[12:16], packet[16:20]
        message = packet[(packet[0] & 0x0F) * 4:struct.unpack("!H", packet[2:4])[0]]
    elif len(packet) >= 40 and packet[0] >> 4 == 6 and packet[6] == socket.IPPROTO_ICMPV6:
        family, kinds = socket.AF_INET6, {128: "request", 129: "reply"}
        addresses = packet[8:24], packet[24:40]
        message = packet[40:]
    else:
        return None
    if len(message) < 8 or message[0] not in kinds:
        return None
    identifier, sequence = struct.unpack("!HH", message[4:8])
    source, destination = (socket.inet_ntop(family, address) for address in addresses)
    return Echo(packet[0] >> 4, source, destination, kinds[message[0]], identifier, sequence, bytes(message))


def reply_message(request: Echo) -> bytes:
    """The echo reply's ICMP or ICMPv6 message for a request: type changed, all else kept, checksum anew."""
    message = bytearray(request.message)
    message[2:4] = b"\0\0"
    if request.version == 4:
        message[0] = 0
        message[2:4] = struct.pack("!H", checksum(bytes(message)))
        return bytes(message)
    message[0] = 129
    pseudo_header = (socket.inet_pton(socket.AF_INET6, request.destination) +
                     socket.inet_pton(socket.AF_INET6, request.source) +
                     struct.pack("!I3xB", len(message), socket.IPPROTO_ICMPV6))
    message[2:4] = struct.pack("!H", checksum(pseudo_header + bytes(message)))
    return bytes(message)


def reply_packet(request: Echo) -> bytes:
    """The whole IP packet of the echo reply, from the request's destination back to its source."""
    message = reply_message(request)
    if request.version == 4:
        header = bytearray(struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(message), 0, 0, 64, socket.IPPROTO_ICMP, 0,
                                       socket.inet_pton(socket.AF_INET, request.destination),
                                       socket.inet_pton(socket.AF_INET, request.source)))
        header[10:12] = struct.pack("!H", checksum(bytes(header)))
        return bytes(header) + message
    return (struct.pack("!IHBB", 0x60000000, len(message), socket.IPPROTO_ICMPV6, 64) +
            socket.inet_pton(socket.AF_INET6, request.destination) +
            socket.inet_pton(socket.AF_INET6, request.source) + message)


def open_capture(device: str) -> socket.socket:
    """A packet socket on `device` that sees both directions, each packet stamped by the kernel."""
    capture = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_ALL))
    capture.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    capture.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 16 << 20)
    capture.bind((device, ETH_P_ALL))
    return capture


def receive_stamped(capture: socket.socket) -> tuple[Echo, int, int] | None:
    """The next packet: (its echo fields, the kernel's instant in ns of CLOCK_REALTIME, its packet type);
    None for a packet that is no echo. Raises what the socket raises when nothing is there."""
    try:
        packet, ancillary, _, address = capture.recvmsg(65535, socket.CMSG_SPACE(16))
    except OSError as error:
        if error.errno == errno.ENETDOWN:
            return None  # reported once when the socket was bound before the device came up
        raise
    stamp = next((struct.unpack("qq", data[:16]) for level, kind, data in ancillary
                  if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS), None)
    echo = parse_echo(packet)
    if stamp is None or echo is None:
        return None
    return echo, stamp[0] * 1_000_000_000 + stamp[1], address[2]


def dropped_packets(capture: socket.socket) -> int:
    """Packets the capture lost for want of room since the last call."""
    return struct.unpack("II", capture.getsockopt(SOL_PACKET, PACKET_STATISTICS, 8))[1]


class CrossingLog:
    """Requests to the watched hosts as they left and the matching replies as they arrived, by (host,
    identifier, sequence), as plain records: host, identifier, sequence, sent, replied (None until it
    came), requests (more than one with the same key makes the match ambiguous)."""

    def __init__(self, hosts) -> None:
        self.hosts = hosts
        self.records: dict[tuple[str, int, int], dict] = {}

    def note(self, echo: Echo, instant: int, packet_type: int) -> bool:
        """Records a captured packet; true for a request to a watched host seen leaving for the first time."""
        if echo.kind == "request" and packet_type == PACKET_OUTGOING and echo.destination in self.hosts:
            key = (echo.destination, echo.identifier, echo.sequence)
            if key in self.records:
                self.records[key]["requests"] += 1
                return False
            self.records[key] = {"host": echo.destination, "identifier": echo.identifier,
                                 "sequence": echo.sequence, "sent": instant, "replied": None, "requests": 1}
            return True
        if echo.kind == "reply" and packet_type == PACKET_HOST and echo.source in self.hosts:
            record = self.records.get((echo.source, echo.identifier, echo.sequence))
            if record is not None and record["replied"] is None:
                record["replied"] = instant
        return False

    def take_answered(self) -> list[dict]:
        """The records whose reply has come, taken out of the log."""
        answered = [key for key, record in self.records.items() if record["replied"] is not None]
        return [self.records.pop(key) for key in answered]

    def take(self) -> list[dict]:
        """Everything recorded so far, in the order the requests left; the log starts afresh."""
        records = list(self.records.values())
        self.records.clear()
        return records
