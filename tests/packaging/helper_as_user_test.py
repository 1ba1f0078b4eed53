"""The package's probe helper started directly by an ordinary user, as anyone may start it: user nobody
(setpriv), the helper with the capability the package's postinst grants, a planted module named in
GTK_MODULES and LD_PRELOAD, a few requests and then junk on its input. Inside this test's own network
namespace (loopback only, ping_group_range "1 0"), where a packet socket sees everything that is sent.
"""

import os
import pwd
import random
import shutil
import socket
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

import planted_module
import quorvane_e2e as e2e
from installed_layout import HELPER, deb_path, grant_as_postinst
from processes import CAP_NET_RAW, read_lines, threads_holding

FIGURE = r"ms \d+"
# request -> its answer after the identifier (a pattern)
REQUESTS = {"1 127.0.0.1": FIGURE, "2 ::1": FIGURE, "18446744073709551615 127.0.0.1": FIGURE,
            "3 not-an-address": "error Invalid IP address"}
# what follows the requests -> whether the helper ends as on a closed input (exit code 0, nothing said),
# as on junk (another exit code, one line on standard error), or either way (None)
ENDINGS = {
    "a closed input": (b"", True),
    "random bytes": (random.Random(24).randbytes(4096), False),
    "an over-long line": (b"4 " + b"1" * 200 + b"\n", False),
    "identifier 0": (b"0 127.0.0.1\n", False),
    "an identifier past 64 bits": (b"18446744073709551616 127.0.0.1\n", False),
    "a half line": (b"5 127.0.0", None),
}
ANSWER_LIMIT = 30.0  # seconds; a bound for the answers, not a measurement
ETH_P_ALL, PACKET_OUTGOING = 0x0003, 4
ECHO_REQUEST, ECHO_REPLY = {4: 8, 6: 128}, {4: 0, 6: 129}


def icmp_of(frame: bytes) -> tuple[int, bytes] | None:
    """(IP version, ICMP message) of an Ethernet frame on loopback that carries ICMP or ICMPv6; else None."""
    ethertype, packet = struct.unpack(">H", frame[12:14])[0], frame[14:]
    if ethertype == 0x0800 and packet[9] == socket.IPPROTO_ICMP:
        return 4, packet[(packet[0] & 15) * 4:struct.unpack(">H", packet[2:4])[0]]
    if ethertype == 0x86DD and packet[6] == socket.IPPROTO_ICMPV6:
        return 6, packet[40:40 + struct.unpack(">H", packet[4:6])[0]]
    return None


class HelperAsUser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        Path("/proc/sys/net/ipv4/ping_group_range").write_text("1 0")  # this namespace's, as Debian's
        cls.user = pwd.getpwnam("nobody")
        cls.folder = Path(tempfile.mkdtemp(prefix="quorvane-helper-"))
        os.chmod(cls.folder, 0o755)
        prefix = cls.folder / "unpacked" / "usr"
        subprocess.run(["dpkg-deb", "-x", str(deb_path()), str(prefix.parent)], check=True)
        grant_as_postinst(deb_path(), prefix)
        cls.helper = prefix / HELPER
        planted = cls.folder / "planted"
        planted.mkdir()
        os.chown(planted, cls.user.pw_uid, cls.user.pw_gid)  # the module writes its record as the user
        cls.planted_record = planted / "record"
        cls.module = planted_module.build(planted, "preload", cls.planted_record)
        cls.capture = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
        cls.capture.bind(("lo", 0))
        cls.capture.setblocking(False)

    @classmethod
    def tearDownClass(cls):
        cls.capture.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def start_as_user(self, helper: Path) -> subprocess.Popen:
        return subprocess.Popen(
            ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups", "--",
             "env", f"GTK_MODULES={self.module}", f"LD_PRELOAD={self.module}", str(helper)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.folder,
            env={"PATH": os.environ["PATH"], "HOME": str(self.folder)})

    def read_answers(self, helper: subprocess.Popen, count: int) -> dict[str, str]:
        """identifier -> the rest of its answer line, for `count` answers."""
        lines = read_lines(helper, count, ANSWER_LIMIT)
        self.assertEqual(len(lines), count, lines)
        return dict(line.split(" ", 1) for line in lines)

    def captured_echoes(self) -> list[tuple[int, bytes]]:
        """Every ICMP message sent on loopback since the last call; anything else sent fails the test."""
        messages = []
        while True:
            try:
                frame, address = self.capture.recvfrom(65536)
            except BlockingIOError:
                return messages
            if address[2] != PACKET_OUTGOING:
                continue  # the same frame again, as loopback receives it
            message = icmp_of(frame)
            self.assertIsNotNone(message, frame.hex())
            messages.append(message)

    def test_answers_then_ends_cleanly_on_any_input_and_sends_nothing_but_echo_requests(self):
        self.captured_echoes()
        figures = 0
        for name, (ending, closed_input) in ENDINGS.items():
            with self.subTest(ending=name):
                helper = self.start_as_user(self.helper)
                helper.stdin.write("".join(f"{r}\n" for r in REQUESTS).encode())
                helper.stdin.flush()
                answers = self.read_answers(helper, len(REQUESTS))
                self.assertEqual(sorted(answers), sorted(request.split()[0] for request in REQUESTS))
                for request, answer in REQUESTS.items():
                    self.assertRegex(answers[request.split()[0]], f"^{answer}$")
                figures += list(REQUESTS.values()).count(FIGURE)
                # Answering, it holds CAP_NET_RAW in no thread: it dropped it once its sockets were open.
                self.assertEqual(threads_holding(helper.pid, 1 << CAP_NET_RAW), {})
                stdout, stderr = helper.communicate(ending, timeout=ANSWER_LIMIT)  # then closes its input
                self.assertGreaterEqual(helper.returncode, 0, "ended by a signal")
                self.assertEqual(stdout, b"")  # no answer to anything that followed
                if closed_input:
                    self.assertEqual((helper.returncode, stderr), (0, b""))
                elif closed_input is False:
                    self.assertNotEqual(helper.returncode, 0)
                    self.assertEqual(stderr.count(b"\n"), 1, stderr)
                    self.assertTrue(stderr.endswith(b"\n"), stderr)
                else:
                    self.assertLessEqual(stderr.count(b"\n"), 1, stderr)
        echoes = self.captured_echoes()
        requests = [(version, message) for version, message in echoes if message[0] == ECHO_REQUEST[version]]
        self.assertEqual(len(requests), figures)  # one echo request per figure, nothing for the rest
        for version, message in requests:
            with self.subTest(version=version, request=message.hex()):
                self.assertEqual(len(message), 40)
                self.assertEqual((message[1], message[6:8], message[8:]), (0, b"\0\0", bytes(32)))
        # The only other ICMP sent: loopback's own replies to those requests.
        identifiers = {(version, message[4:6]) for version, message in requests}
        for version, message in echoes:
            if message[0] != ECHO_REQUEST[version]:
                self.assertEqual(message[0], ECHO_REPLY[version], message.hex())
                self.assertIn((version, message[4:6]), identifiers)

    def test_the_granted_helper_never_loads_the_planted_module(self):
        # A copy without the capability honours LD_PRELOAD, as any program: the module works here.
        plain = self.folder / "plain" / "quorvane-icmp-helper"
        plain.parent.mkdir()
        shutil.copy(self.helper, plain)
        for helper in (plain, self.helper):
            process = self.start_as_user(helper)
            process.communicate(b"", timeout=ANSWER_LIMIT)
            self.assertEqual(process.returncode, 0)
        loaded_in = {record["exe"] for record in planted_module.records(self.planted_record)}
        self.assertIn(str(plain), loaded_in)
        self.assertNotIn(str(self.helper), loaded_in)


if __name__ == "__main__":
    e2e.main()
