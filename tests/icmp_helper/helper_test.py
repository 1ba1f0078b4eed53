"""The probe helper as a program of its own, run the way the program runs it (as root here, as CI does, and
as user nobody with the file capability the package grants), inside this test's own network namespace:
what it links, what it holds once it reads requests, and how it meets input that is no request.

    helper_test.py --helper PATH
"""

from __future__ import annotations

import argparse
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

NAMESPACE_MARK = "QUORVANE_HELPER_TEST_IN_NAMESPACE"
CAP_NET_RAW = 13
DESKTOP_LIBRARIES = re.compile(r"lib(gtk|gdk|glib|gobject|gio|gmodule|webkit|javascriptcore|soup)", re.I)

options: argparse.Namespace


def capability_sets(pid: int) -> list[dict[str, int]]:
    """Every thread's capability sets, by their status names (CapPrm, CapEff, ...)."""
    sets = []
    for task in os.listdir(f"/proc/{pid}/task"):
        fields = {}
        for line in Path(f"/proc/{pid}/task/{task}/status").read_text().splitlines():
            name, _, value = line.partition(":")
            if name.startswith("Cap"):
                fields[name] = int(value, 16)
        sets.append(fields)
    return sets


class Helper:
    """The helper with a pipe on each side, started as `user` (None: as this process's user)."""

    def __init__(self, path: Path, user: pwd.struct_passwd | None = None) -> None:
        command = [str(path)]
        if user:
            command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", "--", *command]
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def ask(self, line: bytes) -> bytes:
        self.process.stdin.write(line)
        self.process.stdin.flush()
        return self.process.stdout.readline()

    def finish(self, rest: bytes = b"") -> tuple[int, bytes, bytes]:
        out, err = self.process.communicate(rest, timeout=20)
        return self.process.returncode, out, err


class ProbeHelper(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        Path("/proc/sys/net/ipv4/ping_group_range").write_text("1 0")  # this namespace's, as Debian's
        cls.folder = Path(tempfile.mkdtemp(prefix="quorvane-helper-"))
        os.chmod(cls.folder, 0o755)
        cls.granted = cls.folder / "quorvane-icmp-helper"
        shutil.copy2(options.helper, cls.granted)
        subprocess.run(["setcap", "cap_net_raw+p", str(cls.granted)], check=True)
        cls.nobody = pwd.getpwnam("nobody")

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_it_links_nothing_of_the_desktop(self) -> None:
        linked = subprocess.run(["ldd", options.helper], check=True, capture_output=True, text=True).stdout
        self.assertIsNone(DESKTOP_LIBRARIES.search(linked), linked)

    def test_it_holds_no_capability_once_it_answers(self) -> None:
        for name, helper in (("root", Helper(Path(options.helper))), ("nobody", Helper(self.granted, self.nobody))):
            with self.subTest(user=name):
                self.assertEqual(helper.ask(b"1 127.0.0.1\n"), b"1 ms 0\n")
                self.assertEqual(helper.ask(b"2 ::1\n"), b"2 ms 0\n")
                for sets in capability_sets(helper.process.pid):
                    for held in ("CapPrm", "CapEff", "CapInh", "CapAmb"):
                        self.assertEqual(sets[held], 0, f"{held} of a thread: {sets}")
                    if name == "root":  # only a process with CAP_SETPCAP may shrink its bounding set
                        self.assertFalse(sets["CapBnd"] & (1 << CAP_NET_RAW), sets)
                self.assertEqual(helper.finish(), (0, b"", b""))

    def test_input_that_is_no_request_ends_it_cleanly(self) -> None:
        cases = [
            # (input after one request, exit code, what it tells on standard error)
            (b"", 0, b""),
            (b"GET / HTTP/1.1\r\n", 2, b"quorvane-icmp-helper: not a request: no request number\n"),
            (bytes(range(256)) * 4, 2, b"quorvane-icmp-helper: not a request: no request number\n"),
            (b"2 " + b"1" * 5000, 2, b"quorvane-icmp-helper: request line longer than 128 bytes\n"),
            (b"2 ::", 2, b"quorvane-icmp-helper: input ended inside a request line\n"),
            (b"2 not-an-address\n", 0, b""),
        ]
        for rest, code, told in cases:
            with self.subTest(rest=rest[:20]):
                helper = Helper(self.granted, self.nobody)
                self.assertEqual(helper.ask(b"1 127.0.0.1\n"), b"1 ms 0\n")
                returncode, out, err = helper.finish(rest)
                self.assertEqual((returncode, err), (code, told))
                self.assertEqual(out, b"2 error Invalid IP address\n" if b"not-an" in rest else b"")

    def test_it_answers_what_is_in_flight_when_its_input_ends(self) -> None:
        returncode, out, err = Helper(self.granted, self.nobody).finish(b"5 127.0.0.1\n6 ::1\n7 10.0.0.1\n")
        self.assertEqual(returncode, 0, err)
        # 10.0.0.1 has no route in this namespace: the send fails with the system's text.
        self.assertEqual(sorted(out.splitlines()),
                         [b"5 ms 0", b"6 ms 0", b"7 error io error: Network is unreachable (os error 101)"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--helper", required=True)
    options, rest = parser.parse_known_args()
    if os.environ.get(NAMESPACE_MARK) != "1":
        os.environ[NAMESPACE_MARK] = "1"
        os.execvp("unshare", ["unshare", "--net", sys.executable, *sys.argv])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    unittest.main(argv=[sys.argv[0], *rest])
